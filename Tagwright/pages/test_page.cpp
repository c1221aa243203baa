// The test page: the Scan button, the result box and the test page window.
#include "pages/test_page.h"

#include "app/dialog_helpers.h"
#include "app/program_state.h"
#include "app/resource.h"
#include "pages/page_frame.h"
#include "scan/scan_cycle.h"

static const CONTROL_TEXT c_pageTexts[] = {
    {IDC_TEST_SCAN, IDS_SCAN},
    {IDC_TEST_RESULT_LABEL, IDS_RESULT_LABEL},
};

static BOOL OnInitDialog(HWND hDlg)
{
    BeginPageFrame(hDlg, PAGE_TEST, TEXT("ERROR creating menu bar in Test Dlg\r\n"));
    SetTextsFromTable(hDlg, c_pageTexts, COUNT_OF(c_pageTexts));
    return TRUE;
}

// Any position change that does not show the page, a tab switch's hiding among them, ends
// its time as the test page window.
static BOOL OnWindowPosChanged(HWND hDlg, const WINDOWPOS* pos)
{
    SetTestPageWindow((pos->flags & SWP_SHOWWINDOW) ? hDlg : NULL);
    return FALSE;
}

// A Scan that reaches the page through the message loop of a box shown inside a scan or a
// read power change (the trigger thread's command, a tap) is discarded, as a trigger that
// comes while a scan runs is.
static BOOL OnCommand(HWND hDlg, int id)
{
    if (id == IDC_TEST_SCAN && !InModuleOperation())
        RunScan(hDlg, GetDlgItem(hDlg, IDC_TEST_RESULT));
    return TRUE;
}

BOOL CALLBACK TestPageProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(hDlg);
    case WM_PAINT:
        SetTestPageWindow(hDlg);
        return FALSE;
    case WM_WINDOWPOSCHANGED:
        return OnWindowPosChanged(hDlg, (const WINDOWPOS*)lParam);
    case WM_COMMAND:
        return OnCommand(hDlg, LOWORD(wParam));
    case WM_DESTROY:
        // Before the menu bar goes, so that no trigger is sent to a page on its way out.
        SetTestPageWindow(NULL);
        EndPageFrame(PAGE_TEST);
        return TRUE;
    }
    return FALSE;
}
