// Start-up of the Tagwright process and the release of the hardware it took.
//
// Contract:
//  - StartApplication runs once, on the user-interface thread, before the message loop. On
//    success the main window, the main status dialog (g_hMainDialog) and both worker threads
//    exist and the module is up; on failure the process is to end: a failure after the probe
//    mapped the button and powered the module has already given both back.
//  - ReleaseHardware restores the scan button mapping, powers the module down and deletes the
//    module lock; no other thread may use the module any more.
#pragma once

#include <windows.h>

extern HWND g_hMainDialog; // the main status dialog, for the message loop's IsDialogMessage

BOOL StartApplication(HINSTANCE hInstance, int nCmdShow);
ATOM RegisterMainWindowClass(HINSTANCE hInstance, LPCWSTR lpszClassName);
void ReleaseHardware(void);
