// Wide text and formatting with Windows' semantics on 16-bit WCHAR.
//
// lstr*: a null pointer is tolerated where Windows tolerates it: lstrlenW(NULL) is 0, the
// copies and lstrcatW return NULL without writing, lstrcmpW/lstrcmpiW order NULL before any
// text. lstrcpynW copies at most iMaxLength - 1 characters and always terminates; with
// iMaxLength 0 or less it writes nothing. The comparisons return -1, 0 or 1: lstrcmpiW
// ignores case (ASCII and Latin-1 letters); lstrcmpW orders like lstrcmpiW and, between texts
// that differ only in case, puts lower case first.
//
// wsprintfW/wvsprintfW: %s and %c take wide text in these W functions, %S/%C/%hs/%hc narrow
// (Latin-1), %ls/%ws/%lc wide; %d %i %u %x %X %o %p with flags '-' '+' ' ' '#' '0', width
// and precision; size prefixes h, l (32 bits), ll/I64; %%; a null string prints "(null)".
// No floating point, as on the platform: %f and any unknown directive are copied as written
// and take no argument. At most 1024 characters are written, the terminator included; the
// result is the number of characters written without the terminator. StringCch*Printf
// (strsafe.h) add %f/%e/%g and bounded output.
#pragma once

#include <stdarg.h>

#include "ce/base.h"

EXTERN_C int WINAPI lstrlenW(LPCWSTR lpString);
EXTERN_C LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
EXTERN_C LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
EXTERN_C LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
EXTERN_C int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
EXTERN_C int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
EXTERN_C int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
EXTERN_C int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
