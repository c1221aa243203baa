// KernelIoControl on the host: the flash-argument query; every other code fails loudly.
#include <cstdio>

#include <pkfuncs.h>

#include "call_record.h"
#include "hardware.h"
#include "hostce/faults.h"

using namespace device;

// Answers the flash region query from the shared hardware state and refuses other I/O controls.
// KernelIoControl records the call before any check, so failed calls are recorded too; injected
// faults come next, then the code, the buffers and the requested argument. Refusals go through
// Fail, which sets the last error and returns FALSE.
static BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL WINAPI KernelIoControl(DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize, LPVOID lpOutBuf,
                            DWORD nOutBufSize, LPDWORD lpBytesReturned) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", unsigned(dwIoControlCode));
    RecordCall(std::string("KernelIoControl(") + code + ", " + HexBytes(static_cast<uint8_t*>(lpInBuf), nInBufSize) +
               ", " + std::to_string(nOutBufSize) + ")");
    uint32_t error = 0;
    if (hostce::ShouldFail("KernelIoControl", &error)) return Fail(error ? error : ERROR_GEN_FAILURE);
    if (dwIoControlCode != IOCTL_QUERY_FLASH_ARGS) {
        std::fprintf(stderr, "KernelIoControl: I/O control %s is not implemented on the host\n", code);
        return Fail(ERROR_NOT_SUPPORTED);
    }
    // Both buffers need at least one byte, because one is read and one written below.
    if (!lpInBuf || nInBufSize < 1 || !lpOutBuf || nOutBufSize < 1) return Fail(ERROR_INVALID_PARAMETER);
    // The region is the only flash argument this handheld stores.
    if (*static_cast<BYTE*>(lpInBuf) != FLASH_ARG_REGION) return Fail(ERROR_INVALID_PARAMETER);
    bool stored = hw::State().With([&](hw::Hardware& hw) {
        // With no region stored, the output buffer stays untouched and the call ends in
        // ERROR_FILE_NOT_FOUND.
        if (!hw.flash_has_region) return false;
        *static_cast<BYTE*>(lpOutBuf) = BYTE(hw.flash_region);
        return true;
    });
    if (!stored) return Fail(ERROR_FILE_NOT_FOUND);
    if (lpBytesReturned) *lpBytesReturned = 1;
    return TRUE;
}
