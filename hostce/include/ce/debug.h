// Debug output: NKDbgPrintfW (ce_only/windows_ce.h) formats one line (wvsprintfW semantics)
// and appends it to the device's debug log and to the process's debug record
// (hostce/debug_record.h); with TAGWRIGHT_DEBUG_STDERR=1 in the environment it also goes to
// standard error as UTF-8.
#pragma once

#include "ce/base.h"
#include "ce_only/windows_ce.h"

EXTERN_C void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);
