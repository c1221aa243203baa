// Bounded wide string copies, concatenation and formatting (the platform's strsafe functions).
//
// Every function takes the destination's size (cch: characters, cb: bytes) and never writes
// beyond it. Results: S_OK; STRSAFE_E_INSUFFICIENT_BUFFER when the text did not fit, in which
// case the destination holds as much as fits and is terminated; STRSAFE_E_INVALID_PARAMETER
// when the size is 0 or above STRSAFE_MAX_CCH, a pointer is null, or (Cat, Length) the
// existing text is not terminated within the size. On that result Copy and Printf leave the
// destination empty when its size is valid, Cat leaves it unchanged; a destination whose size
// is invalid is never written.
// StringCch*PrintfW use the wsprintfW conversions (ce/text.h) plus %f %F %e %E %g %G (the
// exponent with at least three digits, "1.5e+003", as the platform writes it), with no fixed
// 1024 limit. StringCchLengthW stores the length, or 0 on failure, when pcch is not null.
#pragma once

#include <stdarg.h>

#include "ce/base.h"

#define STRSAFE_MAX_CCH 2147483647
#define STRSAFE_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007AL)
#define STRSAFE_E_INVALID_PARAMETER ((HRESULT)0x80070057L)
#define STRSAFE_E_END_OF_FILE ((HRESULT)0x80070026L)

typedef WCHAR* STRSAFE_LPWSTR;
typedef const WCHAR* STRSAFE_LPCWSTR;

EXTERN_C HRESULT StringCchCopyW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszSrc);
EXTERN_C HRESULT StringCchCopyNW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszSrc, size_t cchToCopy);
EXTERN_C HRESULT StringCchCatW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszSrc);
EXTERN_C HRESULT StringCchCatNW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszSrc, size_t cchToAppend);
EXTERN_C HRESULT StringCchLengthW(STRSAFE_LPCWSTR psz, size_t cchMax, size_t* pcchLength);
EXTERN_C HRESULT StringCchPrintfW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszFormat, ...);
EXTERN_C HRESULT StringCchVPrintfW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszFormat, va_list argList);

EXTERN_C HRESULT StringCbCopyW(STRSAFE_LPWSTR pszDest, size_t cbDest, STRSAFE_LPCWSTR pszSrc);
EXTERN_C HRESULT StringCbCatW(STRSAFE_LPWSTR pszDest, size_t cbDest, STRSAFE_LPCWSTR pszSrc);
EXTERN_C HRESULT StringCbPrintfW(STRSAFE_LPWSTR pszDest, size_t cbDest, STRSAFE_LPCWSTR pszFormat, ...);
