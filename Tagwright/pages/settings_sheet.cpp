// The settings sheet's host dialog, its page table and the sheet callback.
#include "pages/settings_sheet.h"

#include <aygshell.h>
#include <commctrl.h>

#include "app/program_state.h"
#include "app/resource.h"
#include "pages/data_format_page.h"
#include "pages/page_frame.h"
#include "pages/scan_button_page.h"
#include "pages/scan_time_page.h"
#include "pages/test_page.h"

// The common-controls version that the sheet is told.
#define SHEET_CONTROLS_VERSION 0x020E
// PSH_USECALLBACK, PSH_MAXIMIZE and the device's 0x4000.
#define SHEET_FLAGS (PSH_USECALLBACK | PSH_MAXIMIZE | 0x4000)

typedef struct {
    WORD templateId;
    UINT titleId;
    DLGPROC proc;
} PAGE_ENTRY;

// The pages in tab order; the first is shown when the sheet opens.
static const PAGE_ENTRY c_pageTable[PAGE_COUNT] = {
    {IDD_PAGE_BUTTON, IDS_TAB_BUTTON, ScanButtonPageProc},
    {IDD_PAGE_TEST, IDS_TAB_TEST, TestPageProc},
    {IDD_PAGE_SCAN_TIME, IDS_TAB_SCAN_TIME, ScanTimePageProc},
    {IDD_PAGE_FORMAT, IDS_TAB_FORMAT, DataFormatPageProc},
};

typedef struct {
    WORD templateId;
    WCHAR title[PAGE_TITLE_CHARS];
    DLGPROC proc;
} PAGE_RECORD;

HWND g_hSettingsSheet = NULL;
static PAGE_RECORD s_pageRecords[PAGE_COUNT];

static void FillPageRecords(void)
{
    for (int i = 0; i < PAGE_COUNT; i++) {
        s_pageRecords[i] = PAGE_RECORD();
        s_pageRecords[i].templateId = c_pageTable[i].templateId;
        LoadStringW(g_hStringTable, c_pageTable[i].titleId, s_pageRecords[i].title, PAGE_TITLE_CHARS);
        s_pageRecords[i].proc = c_pageTable[i].proc;
    }
}

static HPROPSHEETPAGE CreatePage(const PAGE_RECORD* record)
{
    PROPSHEETPAGE psp;

    psp = PROPSHEETPAGE();
    psp.dwSize = sizeof(psp);
    psp.dwFlags = PSP_USETITLE;
    psp.hInstance = g_hInstance;
    psp.pszTemplate = MAKEINTRESOURCEW(record->templateId);
    psp.pszTitle = record->title;
    psp.pfnDlgProc = record->proc;
    return CreatePropertySheetPageW(&psp);
}

// Creates every page in table order; on a failure the pages made so far are given back, since
// no sheet will own them.
static BOOL CreatePages(HPROPSHEETPAGE* pages)
{
    for (UINT i = 0; i < PAGE_COUNT; i++) {
        pages[i] = CreatePage(&s_pageRecords[i]);
        if (pages[i] == NULL) {
            NKDbgPrintfW(TEXT("ERROR creating property sheet %u\r\n"), i);
            while (i > 0)
                DestroyPropertySheetPage(pages[--i]);
            return FALSE;
        }
    }
    return TRUE;
}

// Runs the modal sheet; returns when it has closed.
static int RunSheet(HWND hDlg, HPROPSHEETPAGE* pages)
{
    PROPSHEETHEADER psh;

    psh = PROPSHEETHEADER();
    psh.dwSize = sizeof(psh);
    psh.dwFlags = SHEET_FLAGS;
    psh.hwndParent = hDlg;
    psh.hInstance = g_hInstance;
    psh.pszCaption = NULL;
    psh.nPages = PAGE_COUNT;
    psh.nStartPage = 0;
    psh.phpage = pages;
    psh.pfnCallback = SettingsSheetCallback;
    return PropertySheetW(&psh);
}

static BOOL OnHostInitDialog(HWND hDlg)
{
    SHINITDLGINFO shidi;
    HPROPSHEETPAGE pages[PAGE_COUNT];

    g_hSettingsSheet = hDlg;
    shidi.dwMask = SHIDIM_FLAGS;
    shidi.hDlg = hDlg;
    shidi.dwFlags = SHIDIF_DONEBUTTON;
    SHInitDialog(&shidi);

    FillPageRecords();
    if (!CreatePages(pages))
        return FALSE;
    if (RunSheet(hDlg, pages) == -1) {
        NKDbgPrintfW(TEXT("ERROR creating property sheets\r\n"));
        return FALSE;
    }
    return TRUE;
}

int CALLBACK SettingsSheetCallback(HWND hwnd, UINT message, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(hwnd);
    switch (message) {
    case PSCB_GETVERSION:
        return SHEET_CONTROLS_VERSION;
    case PSCB_GETTITLE:
        *(LPWSTR)lParam = 0; // the sheet shows no title
        return 0;
    }
    return 0;
}

BOOL CALLBACK SettingsHostDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnHostInitDialog(hDlg);
    case WM_COMMAND:
        if (LOWORD(wParam) != IDOK)
            return FALSE;
        SendMessageW(hDlg, WM_CLOSE, 0, 0);
        return TRUE;
    case WM_CLOSE:
        return (BOOL)DefWindowProcW(hDlg, message, wParam, lParam);
    }
    return FALSE;
}
