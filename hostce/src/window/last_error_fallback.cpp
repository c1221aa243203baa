// Stand-ins for the kernel's per-thread last error and process id, so that the window system
// links and runs on its own; the kernel's definitions replace these (weak symbols).
#include <unistd.h>

#include "ce/kernel.h"

namespace {
thread_local DWORD t_last_error = 0;
}

EXTERN_C __attribute__((weak)) DWORD WINAPI GetLastError(void) { return t_last_error; }
EXTERN_C __attribute__((weak)) void WINAPI SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }
EXTERN_C __attribute__((weak)) DWORD WINAPI GetCurrentProcessId(void) { return DWORD(getpid()); }
