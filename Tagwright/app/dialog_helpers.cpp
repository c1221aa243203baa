// Texts from the string table DLL and empty menu bars, for dialogs and pages.
#include "app/dialog_helpers.h"

#include <aygshell.h>

#include "app/program_state.h"

void SetTextFromTable(HWND hDlg, int id, UINT stringId)
{
    LoadStringW(g_hStringTable, stringId, g_szScratch, SCRATCH_STRING_CHARS);
    SetDlgItemTextW(hDlg, id, g_szScratch);
}

void SetTextsFromTable(HWND hDlg, const CONTROL_TEXT* texts, int count)
{
    for (int i = 0; i < count; i++)
        SetTextFromTable(hDlg, texts[i].id, texts[i].stringId);
}

HWND CreateEmptyMenuBar(HWND hDlg)
{
    SHMENUBARINFO mbi;

    mbi = SHMENUBARINFO();
    mbi.cbSize = sizeof(mbi);
    mbi.hwndParent = hDlg;
    mbi.dwFlags = SHCMBF_EMPTYBAR;
    mbi.hInstRes = g_hInstance;
    return SHCreateMenuBar(&mbi) ? mbi.hwndMB : NULL;
}
