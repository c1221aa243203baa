// The main status dialog (dialog 1050): name, version, region, pod versions, two check boxes,
// the settings and exit buttons, laid out for a portrait or a landscape screen.
//
// Contract: MainDialogProc runs the modeless dialog on the user-interface thread, owned by the
// main window; it reads the probe's results (region code, version texts), which exist before
// the dialog is created. The layouts move the controls to fixed pixel places and the dialog
// to the top edge measured on WM_INITDIALOG, at the screen's width.
#pragma once

#include <windows.h>

BOOL CALLBACK MainDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
void ApplyPortraitLayout(HWND hDlg);
void ApplyLandscapeLayout(HWND hDlg);
