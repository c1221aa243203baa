// Helpers shared by the kernel's platform calls: injected failures.
#pragma once

#include "ce/kernel.h"
#include "hostce/faults.h"

namespace hostce::kernel {

// True when a fault is armed for `call`; the last error is then the armed code, or `usual`.
inline bool InjectedFailure(const char* call, DWORD usual) {
    uint32_t err = 0;
    if (!ShouldFail(call, &err)) return false;
    SetLastError(err ? err : usual);
    return true;
}

}  // namespace hostce::kernel
