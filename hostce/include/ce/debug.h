// Debug output: NKDbgPrintfW formats one line (wvsprintfW semantics) and appends it to the
// device's debug log and to the process's debug record (hostce/debug_record.h); with
// TAGWRIGHT_DEBUG_STDERR=1 in the environment it also goes to standard error as UTF-8.
#pragma once

#include "ce/base.h"

EXTERN_C void WINAPIV NKDbgPrintfW(LPCWSTR lpszFmt, ...);
EXTERN_C void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);
