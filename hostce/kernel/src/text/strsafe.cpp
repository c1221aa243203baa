// strsafe: bounded wide string copies, concatenation and formatting.
#include <strsafe.h>

#include "text/format.h"

namespace {

bool ValidSize(size_t cch) { return cch != 0 && cch <= STRSAFE_MAX_CCH; }

// The invalid-parameter result, leaving an empty destination where that is safe to write.
HRESULT Invalid(STRSAFE_LPWSTR dest, size_t cch) {
    if (dest && ValidSize(cch)) *dest = 0;
    return STRSAFE_E_INVALID_PARAMETER;
}

// Copies up to max characters of src (stopping at its terminator) to dest, which has room
// for cch characters including the terminator.
HRESULT CopyBounded(STRSAFE_LPWSTR dest, size_t cch, STRSAFE_LPCWSTR src, size_t max) {
    size_t i = 0;
    for (; i < max && src[i]; ++i) {
        if (i == cch - 1) {
            dest[i] = 0;
            return STRSAFE_E_INSUFFICIENT_BUFFER;
        }
        dest[i] = src[i];
    }
    dest[i] = 0;
    return S_OK;
}

// Length of dest's text within cch characters, or cch when it is not terminated there.
size_t LengthWithin(STRSAFE_LPCWSTR text, size_t cch) {
    size_t length = 0;
    while (length < cch && text[length]) ++length;
    return length;
}

HRESULT CatBounded(STRSAFE_LPWSTR dest, size_t cch, STRSAFE_LPCWSTR src, size_t max) {
    if (!dest || !ValidSize(cch)) return STRSAFE_E_INVALID_PARAMETER;
    size_t length = LengthWithin(dest, cch);
    // An unterminated destination is the caller's fault; it is left as it is, unreadable as
    // text but not overrun.
    if (length == cch) return STRSAFE_E_INVALID_PARAMETER;
    if (!src || max > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
    return CopyBounded(dest + length, cch - length, src, max);
}

}  // namespace

HRESULT StringCchCopyW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszSrc) {
    return StringCchCopyNW(pszDest, cchDest, pszSrc, STRSAFE_MAX_CCH);
}

HRESULT StringCchCopyNW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszSrc, size_t cchToCopy) {
    if (!pszDest || !pszSrc || !ValidSize(cchDest) || cchToCopy > STRSAFE_MAX_CCH) return Invalid(pszDest, cchDest);
    return CopyBounded(pszDest, cchDest, pszSrc, cchToCopy);
}

HRESULT StringCchCatW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszSrc) {
    return CatBounded(pszDest, cchDest, pszSrc, STRSAFE_MAX_CCH);
}

HRESULT StringCchCatNW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszSrc, size_t cchToAppend) {
    return CatBounded(pszDest, cchDest, pszSrc, cchToAppend);
}

HRESULT StringCchLengthW(STRSAFE_LPCWSTR psz, size_t cchMax, size_t* pcchLength) {
    size_t length = psz && ValidSize(cchMax) ? LengthWithin(psz, cchMax) : cchMax;
    bool ok = psz && ValidSize(cchMax) && length < cchMax;
    if (pcchLength) *pcchLength = ok ? length : 0;
    return ok ? S_OK : STRSAFE_E_INVALID_PARAMETER;
}

HRESULT StringCchVPrintfW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszFormat, va_list argList) {
    if (!pszDest || !pszFormat || !ValidSize(cchDest)) return Invalid(pszDest, cchDest);
    auto result = hostce::text::FormatWide(pszDest, cchDest, pszFormat, argList, true);
    return result.truncated ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

HRESULT StringCchPrintfW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    HRESULT hr = StringCchVPrintfW(pszDest, cchDest, pszFormat, args);
    va_end(args);
    return hr;
}

HRESULT StringCbCopyW(STRSAFE_LPWSTR pszDest, size_t cbDest, STRSAFE_LPCWSTR pszSrc) {
    return StringCchCopyW(pszDest, cbDest / sizeof(WCHAR), pszSrc);
}

HRESULT StringCbCatW(STRSAFE_LPWSTR pszDest, size_t cbDest, STRSAFE_LPCWSTR pszSrc) {
    return StringCchCatW(pszDest, cbDest / sizeof(WCHAR), pszSrc);
}

HRESULT StringCbPrintfW(STRSAFE_LPWSTR pszDest, size_t cbDest, STRSAFE_LPCWSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    HRESULT hr = StringCchVPrintfW(pszDest, cbDest / sizeof(WCHAR), pszFormat, args);
    va_end(args);
    return hr;
}
