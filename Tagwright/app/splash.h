// The splash dialog and the loader thread behind it, which brings the RFID module up.
//
// Contract: SplashDialogProc runs dialog 130 modally on the user-interface thread; its
// WM_INITDIALOG starts LoaderThread with the progress bar (control 1003). The loader thread
// runs the probe, clears g_bModuleReady when it fails, and closes the splash dialog either
// way, so the modal loop returns once the probe is over.
#pragma once

#include <windows.h>

BOOL CALLBACK SplashDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WINAPI LoaderThread(LPVOID lpParameter);
