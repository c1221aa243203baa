// The settings sheet's host dialog.
#include "pages/settings_sheet.h"

static BOOL OnHostCommand(HWND hDlg, WORD id)
{
    switch (id) {
    case IDOK:
    case IDCANCEL:
        DestroyWindow(hDlg);
        return TRUE;
    }
    return FALSE;
}

BOOL CALLBACK SettingsHostDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        return OnHostCommand(hDlg, LOWORD(wParam));
    }
    return FALSE;
}
