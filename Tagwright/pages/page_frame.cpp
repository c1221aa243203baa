// The settings pages' menu bars and the close of the sheet's host when a page ends.
#include "pages/page_frame.h"

#include "app/dialog_helpers.h"
#include "pages/settings_sheet.h"

static HWND s_hPageMenuBars[PAGE_COUNT];

void BeginPageFrame(HWND hPage, enum SettingsPage page, LPCWSTR failureLine)
{
    s_hPageMenuBars[page] = CreateEmptyMenuBar(hPage);
    if (s_hPageMenuBars[page] == NULL)
        NKDbgPrintfW(failureLine);
}

void EndPageFrame(enum SettingsPage page)
{
    if (s_hPageMenuBars[page] != NULL)
        DestroyWindow(s_hPageMenuBars[page]);
    s_hPageMenuBars[page] = NULL;
    SendMessageW(g_hSettingsSheet, WM_CLOSE, 0, 0);
}
