// The driver kit's mapping of physical addresses: only the button register exists, a word of
// the handheld's section.
#include <ceddk.h>
#include "handheld_state.h"

namespace {
constexpr LONGLONG kButtonRegisterAddress = 0x804210EC;
}

extern "C" {

PVOID WINAPI CE_MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, ULONG NumberOfBytes, BOOLEAN CacheEnable) {
    (void)CacheEnable;
    if (PhysicalAddress.QuadPart != kButtonRegisterAddress || NumberOfBytes == 0 || NumberOfBytes > 4) return nullptr;
    return const_cast<DWORD*>(&handheld::Map()->button_register);
}

VOID WINAPI CE_MmUnmapIoSpace(PVOID BaseAddress, ULONG NumberOfBytes) {
    (void)BaseAddress;
    (void)NumberOfBytes;
}

}  // extern "C"
