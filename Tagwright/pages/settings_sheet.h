// The settings sheet: the host dialog (template 1100) that builds and runs the modal property
// sheet of the four pages inside its own initialisation, and the sheet's callback.
//
// Contract: user-interface thread only. The main status dialog creates the host modeless with
// SettingsHostDialogProc; that call returns once the sheet has closed (the host is gone with
// it) or could not be built (the host stays, empty, until its Done button or a WM_CLOSE).
// g_hSettingsSheet is the host of the latest opening: set on its initialisation, never
// cleared; every page sends it WM_CLOSE when the page is destroyed.
#pragma once

#include <windows.h>

#define PAGE_TITLE_CHARS 48

extern HWND g_hSettingsSheet;

BOOL CALLBACK SettingsHostDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
int CALLBACK SettingsSheetCallback(HWND hwnd, UINT message, LPARAM lParam);
