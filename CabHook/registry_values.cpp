// The hooks' registry steps.
#include "registry_values.h"

BOOL OpenOrCreateKey(LPCWSTR szSubKey, HKEY* phKey)
{
    DWORD dwDisposition;

    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, szSubKey, 0, NULL, REG_OPTION_NON_VOLATILE, 0, NULL, phKey,
                           &dwDisposition) == ERROR_SUCCESS;
}

BOOL ReadDwordValue(HKEY hKey, LPCWSTR szName, DWORD* pdwValue)
{
    DWORD cbValue = sizeof(DWORD);

    return RegQueryValueExW(hKey, szName, NULL, NULL, (LPBYTE)pdwValue, &cbValue) == ERROR_SUCCESS;
}

void WriteDwordValue(HKEY hKey, LPCWSTR szName, DWORD dwValue)
{
    RegSetValueExW(hKey, szName, 0, REG_DWORD, (const BYTE*)&dwValue, sizeof(dwValue));
}

void WriteStringValue(HKEY hKey, LPCWSTR szName, LPCWSTR szText)
{
    RegSetValueExW(hKey, szName, 0, REG_SZ, (const BYTE*)szText, (DWORD)((lstrlenW(szText) + 1) * sizeof(WCHAR)));
}
