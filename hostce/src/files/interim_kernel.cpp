// Interim last error and CloseHandle, until the kernel's own definitions are linked in.
//
// Weak, so that the kernel's strong definitions take their place without a change here; this
// file goes once the kernel is on main.
#include "ce/kernel.h"
#include "core/handles.h"

namespace {
thread_local DWORD t_last_error = 0;
}

__attribute__((weak)) DWORD WINAPI GetLastError(void) { return t_last_error; }
__attribute__((weak)) void WINAPI SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }

__attribute__((weak)) BOOL WINAPI CloseHandle(HANDLE hObject) {
    if (hostce::RemoveHandle(hObject)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
