// KernelIoControl on the host: the flash-argument query; every other code fails loudly.
#include <cstdio>

#include <pkfuncs.h>

#include "call_record.h"
#include "hardware.h"
#include "hostce/faults.h"

using namespace device;

BOOL WINAPI KernelIoControl(DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize, LPVOID lpOutBuf,
                            DWORD nOutBufSize, LPDWORD lpBytesReturned) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", unsigned(dwIoControlCode));
    RecordCall(std::string("KernelIoControl(") + code + ", " + HexBytes(static_cast<uint8_t*>(lpInBuf), nInBufSize) +
               ", " + std::to_string(nOutBufSize) + ")");
    if (hostce::ShouldFail("KernelIoControl")) return FALSE;
    if (dwIoControlCode != IOCTL_QUERY_FLASH_ARGS) {
        std::fprintf(stderr, "KernelIoControl: I/O control %s is not implemented on the host\n", code);
        return FALSE;
    }
    if (!lpInBuf || nInBufSize < 1 || !lpOutBuf || nOutBufSize < 1) return FALSE;
    // The region is the only flash argument this handheld stores.
    if (*static_cast<BYTE*>(lpInBuf) != FLASH_ARG_REGION) return FALSE;
    bool stored = hw::State().With([&](hw::Hardware& hw) {
        if (!hw.flash_has_region) return false;
        *static_cast<BYTE*>(lpOutBuf) = BYTE(hw.flash_region);
        return true;
    });
    if (stored && lpBytesReturned) *lpBytesReturned = 1;
    return stored ? TRUE : FALSE;
}
