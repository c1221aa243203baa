// Wide text and formatting with Windows' semantics on 16-bit WCHAR.
//
// wsprintfW/wvsprintfW: %s (a wide string in these W functions), %S (narrow), %c, %d %i %u
// %x %X with flags '-', '0', width and precision, %%; no floating point (as on the platform),
// at most 1024 characters written. StringCch* (strsafe.h) add %f/%e/%g and bounded output.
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
