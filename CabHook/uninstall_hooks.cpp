// Uninstall_Init and Uninstall_Exit: take Tagwright's entry off the home screen, and switch the
// serial driver off unless a reinstallation is under way.
#include <ce_setup.h>

#include "device_reset.h"
#include "home_screen.h"
#include "registry_values.h"
#include "serial_driver.h"

#define UNINSTALL_CAPTION TEXT("Tagwright Uninstall")

codeUNINSTALL_INIT Uninstall_Init(HWND hwndParent, LPCWSTR pszInstallDir)
{
    UNREFERENCED_PARAMETER(hwndParent);
    UNREFERENCED_PARAMETER(pszInstallDir);

    return codeUNINSTALL_INIT_CONTINUE;
}

codeUNINSTALL_EXIT Uninstall_Exit(HWND hwndParent)
{
    HKEY hKey;
    DWORD dwEnable;

    ClearShortcutEntries(hwndParent);

    if (!OpenOrCreateKey(SERIAL_DRIVER_KEY, &hKey))
        return codeUNINSTALL_EXIT_DONE;
    // A reinstallation removes the previous one: the driver stays on and nothing is asked.
    if (ReadDwordValue(hKey, SERIAL_ENABLE_VALUE, &dwEnable) && dwEnable == SERIAL_ENABLE_REINSTALL) {
        RegCloseKey(hKey);
        return codeUNINSTALL_EXIT_DONE;
    }
    WriteDwordValue(hKey, SERIAL_ENABLE_VALUE, SERIAL_ENABLE_OFF);
    RegCloseKey(hKey);

    if (MessageBoxW(NULL, TEXT("A reboot is required.  Do you want to reboot now?"), UNINSTALL_CAPTION,
                    MB_YESNO | MB_SETFOREGROUND) == IDYES)
        ResetDevice();
    SignalHomeScreen();
    return codeUNINSTALL_EXIT_DONE;
}
