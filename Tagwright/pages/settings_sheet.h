// The settings sheet's host dialog (template 1100), a modeless dialog of the main status dialog.
//
// Contract: SettingsHostDialogProc runs on the user-interface thread. The host is destroyed by
// its own OK or Cancel command.
#pragma once

#include <windows.h>

BOOL CALLBACK SettingsHostDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
