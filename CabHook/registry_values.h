// The hooks' registry steps, all under HKEY_LOCAL_MACHINE: a key opened or created, and one
// value read or written in a key the caller holds open. Writes are not checked: no hook
// reports a failed write.
#pragma once

#include <windows.h>

// FALSE when the key can be neither opened nor created.
BOOL OpenOrCreateKey(LPCWSTR szSubKey, HKEY* phKey);
// A 4-byte REG_DWORD; FALSE, with *pdwValue 0, when there is none to read.
BOOL ReadDwordValue(HKEY hKey, LPCWSTR szName, DWORD* pdwValue);
void WriteDwordValue(HKEY hKey, LPCWSTR szName, DWORD dwValue);
// REG_SZ with its terminator in the stored length.
void WriteStringValue(HKEY hKey, LPCWSTR szName, LPCWSTR szText);
