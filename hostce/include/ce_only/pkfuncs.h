// Kernel I/O controls of the platform: KernelIoControl and the flash-argument query.
//
// IOCTL_QUERY_FLASH_ARGS reads one value stored in the device's flash arguments during
// manufacturing: the input is one byte naming the key ('r': the regulatory region), the
// output one byte receiving its value. TRUE on success; FALSE with the last error set when
// the key is not stored (ERROR_FILE_NOT_FOUND) or the buffers are too small or the key unknown
// (ERROR_INVALID_PARAMETER).
#pragma once

#include <windows.h>

#define FILE_DEVICE_HAL 0x00000101
#define IOCTL_QUERY_FLASH_ARGS CTL_CODE(FILE_DEVICE_HAL, 4073, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define FLASH_ARG_REGION 'r'

EXTERN_C BOOL WINAPI KernelIoControl(DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize, LPVOID lpOutBuf,
                                     DWORD nOutBufSize, LPDWORD lpBytesReturned);
