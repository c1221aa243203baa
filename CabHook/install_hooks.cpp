// Install_Init and Install_Exit: refuse a handheld without a pod, ask for the reboot the serial
// driver needs, then switch the driver on, register the shortcut, record the version and reboot
// or start Tagwright.
#include <ce_setup.h>

#include "cab_done.h"
#include "device_reset.h"
#include "home_screen.h"
#include "install_paths.h"
#include "pod_check.h"
#include "registry_values.h"
#include "serial_driver.h"

#define INSTALL_CAPTION TEXT("Tagwright Install")
#define RESET_GRACE_MS 1000

static const WCHAR c_szRebootQuestion[] =
    TEXT("The Tagwright utility is about to be installed. A reboot will be required. Press\n'Yes' to reboot,\n")
        TEXT("'No' to reboot later, or\n'Cancel' to cancel this installation.");

static DWORD ReadEnable(HKEY hKey)
{
    DWORD dwEnable;

    if (!ReadDwordValue(hKey, SERIAL_ENABLE_VALUE, &dwEnable))
        return SERIAL_ENABLE_OFF;
    return dwEnable;
}

// The driver is off: only a reboot brings it up, so the user chooses when, or cancels.
static codeINSTALL_INIT AskAboutReboot(HKEY hKey)
{
    int nAnswer = MessageBoxW(NULL, c_szRebootQuestion, INSTALL_CAPTION, MB_YESNOCANCEL | MB_SETFOREGROUND);

    if (nAnswer == IDCANCEL) {
        RegCloseKey(hKey);
        MarkCabDone();
        return codeINSTALL_INIT_CANCEL;
    }
    if (nAnswer == IDNO)
        WriteDwordValue(hKey, SERIAL_ENABLE_VALUE, SERIAL_ENABLE_REBOOT_LATER);
    RegCloseKey(hKey);
    return codeINSTALL_INIT_CONTINUE;
}

codeINSTALL_INIT Install_Init(HWND hwndParent, BOOL fFirstCall, BOOL fPreviouslyInstalled, LPCWSTR pszInstallDir)
{
    HKEY hKey;

    UNREFERENCED_PARAMETER(hwndParent);
    UNREFERENCED_PARAMETER(fFirstCall);
    UNREFERENCED_PARAMETER(pszInstallDir);

    if (!IsPodInstalled()) {
        NKDbgPrintfW(TEXT("RFID pod not found\r\n"));
        MarkCabDone();
        MessageBoxW(NULL, TEXT("An RFID pod is not installed.  This application will not be installed."),
                    INSTALL_CAPTION, MB_OK | MB_SETFOREGROUND);
        return codeINSTALL_INIT_CANCEL;
    }
    if (!OpenOrCreateKey(SERIAL_DRIVER_KEY, &hKey))
        return codeINSTALL_INIT_CONTINUE;
    if (ReadEnable(hKey) == SERIAL_ENABLE_OFF)
        return AskAboutReboot(hKey);
    if (fPreviouslyInstalled)
        WriteDwordValue(hKey, SERIAL_ENABLE_VALUE, SERIAL_ENABLE_REINSTALL);
    else
        NKDbgPrintfW(TEXT("Else...\r\n"));
    RegCloseKey(hKey);
    return codeINSTALL_INIT_CONTINUE;
}

// Switches the driver on for good; *pbReboot: it was off, *pbStart: the user did not choose
// to reboot later. Both keep their values when the key fails.
static void SwitchSerialDriverOn(BOOL* pbReboot, BOOL* pbStart)
{
    HKEY hKey;
    DWORD dwEnable;

    if (!OpenOrCreateKey(SERIAL_DRIVER_KEY, &hKey)) {
        NKDbgPrintfW(TEXT("ERROR opening(or creating) Serial3 registry key\r\n"));
        return;
    }
    dwEnable = ReadEnable(hKey);
    *pbReboot = dwEnable == SERIAL_ENABLE_OFF;
    *pbStart = dwEnable != SERIAL_ENABLE_REBOOT_LATER;
    if (dwEnable != SERIAL_ENABLE_ON)
        WriteDwordValue(hKey, SERIAL_ENABLE_VALUE, SERIAL_ENABLE_ON);
    WriteDwordValue(hKey, SERIAL_ALTOPEN_VALUE, 1);
    RegCloseKey(hKey);
}

static void RecordVersion(void)
{
    HKEY hKey;

    if (!OpenOrCreateKey(TEXT("Software\\Corvane\\Tagwright"), &hKey))
        return;
    WriteStringValue(hKey, TEXT("Version"), TEXT("1.0.3"));
    RegCloseKey(hKey);
}

// Nobody learns whether the program started: the installation is complete either way.
static void StartTagwright(HWND hwndOwner)
{
    WCHAR szProgram[MAX_PATH];
    PROCESS_INFORMATION pi;

    BuildProgramPath(hwndOwner, szProgram);
    if (CreateProcessW(szProgram, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

codeINSTALL_EXIT Install_Exit(HWND hwndParent, LPCWSTR pszInstallDir, WORD cFailedDirs, WORD cFailedFiles,
                              WORD cFailedRegKeys, WORD cFailedRegVals, WORD cFailedShortcuts)
{
    BOOL bReboot = FALSE;
    BOOL bStart = TRUE;
    WCHAR szShortcut[MAX_PATH];

    UNREFERENCED_PARAMETER(pszInstallDir);
    UNREFERENCED_PARAMETER(cFailedDirs);
    UNREFERENCED_PARAMETER(cFailedFiles);
    UNREFERENCED_PARAMETER(cFailedRegKeys);
    UNREFERENCED_PARAMETER(cFailedRegVals);
    UNREFERENCED_PARAMETER(cFailedShortcuts);

    SwitchSerialDriverOn(&bReboot, &bStart);
    BuildShortcutPath(hwndParent, szShortcut);
    RegisterShortcutEntry(szShortcut);
    RecordVersion();
    MarkCabDone();
    if (bReboot) {
        ResetDevice();
        Sleep(RESET_GRACE_MS);
        NKDbgPrintfW(TEXT("Should never get here!!!\r\n"));
    }
    SignalHomeScreen();
    if (bStart)
        StartTagwright(hwndParent);
    return codeINSTALL_EXIT_DONE;
}
