// Registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER of the simulated device, kept in one
// SQLite database ("registry.db" in the device directory) and shared by all its processes.
//
// Key and value names are case-insensitive (ASCII) and case-preserving; value types and byte
// counts are stored exactly, whatever the type. Results are Win32 codes, returned, not set as
// the last error:
//  - ERROR_FILE_NOT_FOUND: a missing key or value; ERROR_INVALID_HANDLE: an unknown key
//    handle; ERROR_KEY_DELETED: the handle's key was deleted meanwhile (by any process);
//    ERROR_BAD_PATHNAME: a subkey path with a leading backslash or an empty name inside.
//  - RegQueryValueExW: type and data pointers may be null; a null data pointer reports the
//    size; a buffer too small gives ERROR_MORE_DATA with the size needed and nothing written.
//  - RegCreateKeyExW creates every missing key on the path and reports REG_CREATED_NEW_KEY or
//    REG_OPENED_EXISTING_KEY; RegDeleteKeyW removes the key with all its subkeys, as on CE.
//  - A corrupt or unusable database fails every call with ERROR_REGISTRY_CORRUPT, ERROR_BADDB
//    (not a registry database) or ERROR_REGISTRY_IO_FAILED, after one line on standard error;
//    the file is left untouched. A write that finds the disk full fails with ERROR_DISK_FULL
//    (and its line) and changes nothing; the registry works on once there is room.
// Key handles are process-local (not kernel handles) and never reused; the two root keys are
// always open. samDesired, classes and volatility are accepted and ignored. Thread-safe.
#pragma once

#include "ce/base.h"

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

typedef DWORD REGSAM;
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

EXTERN_C LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
EXTERN_C LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                     LPDWORD lpdwDisposition);
EXTERN_C LONG WINAPI RegCloseKey(HKEY hKey);
EXTERN_C LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData);
EXTERN_C LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                    const BYTE* lpData, DWORD cbData);
EXTERN_C LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
EXTERN_C LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
EXTERN_C LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
EXTERN_C LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                   LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
