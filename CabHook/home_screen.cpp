// The home screen's entries and its reload signal.
#include "home_screen.h"

#include <strsafe.h>

#include "install_paths.h"
#include "registry_values.h"

#define APPS_KEY TEXT("Software\\Corvane\\REVozo\\Apps")
#define APP_ENTRIES 4
#define APP_NAME_CHARS 8
#define APP_ENTRY_CHARS 260

void SignalHomeScreen(void)
{
    HANDLE hReload = CreateEventW(NULL, FALSE, FALSE, TEXT("REVOZO_RELOAD"));

    if (hReload == NULL)
        return;
    EventModify(hReload, EVENT_SET);
    CloseHandle(hReload);
}

void RegisterShortcutEntry(LPCWSTR szShortcutPath)
{
    HKEY hKey;

    if (!OpenOrCreateKey(APPS_KEY, &hKey))
        return;
    WriteStringValue(hKey, TEXT("App4"), szShortcutPath);
    RegCloseKey(hKey);
}

// A stored value may fill its buffer without a terminator: such a value is compared no
// further than the buffer, and it holds no path, since a path ends within MAX_PATH.
static BOOL HoldsPath(const WCHAR* szEntry, DWORD cchEntry, LPCWSTR szPath)
{
    DWORD i;

    for (i = 0; i < cchEntry; i++) {
        if (szEntry[i] != szPath[i])
            return FALSE;
        if (szEntry[i] == 0)
            return TRUE;
    }
    return FALSE;
}

static BOOL ReadEntry(HKEY hKey, LPCWSTR szName, WCHAR* szEntry)
{
    DWORD cbEntry = APP_ENTRY_CHARS * sizeof(WCHAR);
    DWORD i;

    for (i = 0; i < APP_ENTRY_CHARS; i++)
        szEntry[i] = 0;
    return RegQueryValueExW(hKey, szName, NULL, NULL, (LPBYTE)szEntry, &cbEntry) == ERROR_SUCCESS;
}

void ClearShortcutEntries(HWND hwndOwner)
{
    HKEY hKey;
    UINT n;
    WCHAR szName[APP_NAME_CHARS];
    WCHAR szEntry[APP_ENTRY_CHARS];
    WCHAR szShortcut[MAX_PATH];

    if (!OpenOrCreateKey(APPS_KEY, &hKey))
        return;
    for (n = 1; n <= APP_ENTRIES; n++) {
        StringCchPrintfW(szName, APP_NAME_CHARS, TEXT("App%u"), n);
        if (!ReadEntry(hKey, szName, szEntry))
            continue;
        BuildShortcutPath(hwndOwner, szShortcut);
        if (HoldsPath(szEntry, APP_ENTRY_CHARS, szShortcut)) {
            WriteStringValue(hKey, szName, TEXT(""));
            SignalHomeScreen();
        }
    }
    RegCloseKey(hKey);
}
