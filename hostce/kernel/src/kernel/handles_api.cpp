// The last error and CloseHandle.
#include "ce/kernel.h"
#include "core/handles.h"

namespace {
// One per thread, so a failure in one thread cannot overwrite the code another is about to read.
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

DWORD WINAPI GetLastError(void) { return t_last_error; }
void WINAPI SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }

BOOL WINAPI CloseHandle(HANDLE hObject) {
    if (!hostce::RemoveHandle(hObject)) {
        // Set on failure only.
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
