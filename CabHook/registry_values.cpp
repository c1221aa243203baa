// The hooks' registry steps.
#include "registry_values.h"

BOOL OpenOrCreateKey(LPCWSTR szSubKey, HKEY* phKey)
{
    DWORD dwDisposition;

    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, szSubKey, 0, NULL, REG_OPTION_NON_VOLATILE, 0, NULL, phKey,
                           &dwDisposition) == ERROR_SUCCESS;
}

// A shorter value, or one of another type, would fill only part of the DWORD: anything but a
// 4-byte REG_DWORD counts as a failed read.
BOOL ReadDwordValue(HKEY hKey, LPCWSTR szName, DWORD* pdwValue)
{
    DWORD dwType = REG_NONE;
    DWORD dwValue = 0;
    DWORD cbValue = sizeof(DWORD);
    BOOL bRead = RegQueryValueExW(hKey, szName, NULL, &dwType, (LPBYTE)&dwValue, &cbValue) == ERROR_SUCCESS &&
                 dwType == REG_DWORD && cbValue == sizeof(DWORD);

    *pdwValue = bRead ? dwValue : 0;
    return bRead;
}

void WriteDwordValue(HKEY hKey, LPCWSTR szName, DWORD dwValue)
{
    RegSetValueExW(hKey, szName, 0, REG_DWORD, (const BYTE*)&dwValue, sizeof(dwValue));
}

void WriteStringValue(HKEY hKey, LPCWSTR szName, LPCWSTR szText)
{
    RegSetValueExW(hKey, szName, 0, REG_SZ, (const BYTE*)szText, (DWORD)((lstrlenW(szText) + 1) * sizeof(WCHAR)));
}
