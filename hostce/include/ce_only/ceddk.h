// The device driver kit's mapping of physical addresses (CEDDK): a pointer to a hardware register.
//
// Contract:
//  - MmMapIoSpace maps NumberOfBytes at PhysicalAddress and returns a pointer through which the
//    register is read as the hardware holds it now (reads are not cached, whatever CacheEnable
//    says); NULL when the range cannot be mapped. On this handheld the one mappable range is
//    the 32-bit button register at 0x804210EC (1 to 4 bytes from its start).
//  - MmUnmapIoSpace ends a mapping made by MmMapIoSpace, with the same byte count; the pointer
//    must not be used afterwards.
//  - Any thread may call either.
#pragma once

#include <windows.h>

typedef union PHYSICAL_ADDRESS {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} PHYSICAL_ADDRESS, *PPHYSICAL_ADDRESS;

EXTERN_C PVOID WINAPI MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, ULONG NumberOfBytes, BOOLEAN CacheEnable);
EXTERN_C void WINAPI MmUnmapIoSpace(PVOID BaseAddress, ULONG NumberOfBytes);
