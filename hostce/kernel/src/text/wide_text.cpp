// lstr* and wsprintfW: wide text helpers of the platform's core library.
#include "ce/text.h"

#include "text/format.h"

namespace {

// wsprintfW's fixed output limit, terminator included.
constexpr size_t kWsprintfCapacity = 1024;

// Folds ASCII and Latin-1 capitals by adding 32: 'A' (0x41) becomes 0x61 and 0xC9 becomes 0xE9.
// 0xD7 is the multiplication sign, not a letter, so it stays, and characters above 0xDE pass
// through unchanged.
char16_t FoldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);  // Latin-1 capitals
    return c;
}

int Sign(int difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

// Null sorts before any text; 2 means both are present and the texts decide.
int CompareNulls(LPCWSTR a, LPCWSTR b) {
    if (!a && !b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    return 2;
}

// Both texts must be non-null, which CompareNulls settles first. The terminator takes part as 0,
// so "ab" against "abc" ends up comparing 0 with 'c' and gives -1.
int CompareFolded(LPCWSTR a, LPCWSTR b) {
    for (;; ++a, ++b) {
        int difference = int(FoldCase(*a)) - int(FoldCase(*b));
        if (difference || !*a) return Sign(difference);
    }
}

}  // namespace

int WINAPI lstrlenW(LPCWSTR lpString) {
    if (!lpString) return 0;
    int length = 0;
    while (lpString[length]) ++length;
    return length;
}

LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2) return nullptr;
    LPWSTR out = lpString1;
    while ((*out++ = *lpString2++) != 0) {
    }
    return lpString1;
}

LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    if (!lpString1 || !lpString2) return nullptr;
    // The buffer stays untouched here, since a size of zero leaves no room even for a terminator.
    if (iMaxLength <= 0) return lpString1;
    int i = 0;
    // The limit counts the terminator: with 4, "hello" is cut to "hel", and with 1 the result is
    // empty.
    for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}

LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2) return nullptr;
    lstrcpyW(lpString1 + lstrlenW(lpString1), lpString2);
    return lpString1;
}

int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
    int nulls = CompareNulls(lpString1, lpString2);
    return nulls != 2 ? nulls : CompareFolded(lpString1, lpString2);
}

int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
    int folded = lstrcmpiW(lpString1, lpString2);
    // Two nulls also compare as 0, so this check keeps the loop below from reading through them.
    if (folded != 0 || !lpString1 || !lpString2) return folded;
    // Same letters: the first case difference decides, lower case first (as a word sort does).
    for (LPCWSTR a = lpString1, b = lpString2; *a; ++a, ++b)
        if (*a != *b) return *a > *b ? -1 : 1;
    return 0;
}

int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) {
    if (!lpOut) return 0;
    if (!lpFmt) {
        *lpOut = 0;
        return 0;
    }
    // The limit is fixed: FormatWide is told of 1024 characters whatever lpOut really holds, so
    // callers must size the buffer for the longest output they can get.
    return int(hostce::text::FormatWide(lpOut, kWsprintfCapacity, lpFmt, arglist, false).length);
}

int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
    va_list args;
    va_start(args, lpFmt);
    int written = wvsprintfW(lpOut, lpFmt, args);
    va_end(args);
    return written;
}
