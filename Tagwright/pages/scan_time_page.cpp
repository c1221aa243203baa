// The scan time page: the two lists, and a new read power sent to the module at once.
#include "pages/scan_time_page.h"

#include "app/dialog_helpers.h"
#include "app/program_state.h"
#include "app/resource.h"
#include "app/settings.h"
#include "module/reader_connection.h"
#include "pages/page_frame.h"

#define CHOICE_TEXT_CHARS 16

// The last entry is 9.9 s: a scan time of 100 would not fit the setting's range.
const BYTE c_scanTimeChoices[SCAN_TIME_CHOICES] = {
    5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20, 23, 26, 30, 35, 40, 45, 50, 60, 70, 80, 90, 99,
};
const BYTE c_readPowerChoices[READ_POWER_CHOICES] = {
    10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
};

static const CONTROL_TEXT c_pageTexts[] = {
    {IDC_SCAN_TIME_LABEL, IDS_SCAN_TIME_LABEL},
    {IDC_READ_POWER_LABEL, IDS_READ_POWER_LABEL},
};

static void ShowPageError(LPCWSTR text)
{
    MessageBoxW(NULL, text, TEXT(""), MB_SETFOREGROUND);
}

static void FillLists(HWND hDlg)
{
    WCHAR text[CHOICE_TEXT_CHARS];
    int i;

    for (i = 0; i < SCAN_TIME_CHOICES; i++) {
        wsprintfW(text, TEXT("%u.%u"), (UINT)(c_scanTimeChoices[i] / 10), (UINT)(c_scanTimeChoices[i] % 10));
        SendDlgItemMessageW(hDlg, IDC_SCAN_TIME_LIST, CB_ADDSTRING, 0, (LPARAM)text);
    }
    for (i = 0; i < READ_POWER_CHOICES; i++) {
        wsprintfW(text, TEXT("%u"), (UINT)c_readPowerChoices[i]);
        SendDlgItemMessageW(hDlg, IDC_READ_POWER_LIST, CB_ADDSTRING, 0, (LPARAM)text);
    }
}

// The last entry whose value does not exceed the stored one, or the first entry: a stored
// value that the list does not offer still selects its nearest lower neighbour.
static int ChoiceIndex(const BYTE* choices, int count, DWORD stored)
{
    int index = 0;

    while (index < count - 1 && stored >= choices[index + 1])
        index++;
    return index;
}

static BOOL OnInitDialog(HWND hDlg)
{
    BeginPageFrame(hDlg, PAGE_SCAN_TIME, TEXT("ERROR creating menu bar in User Dlg\r\n"));
    SetTextsFromTable(hDlg, c_pageTexts, COUNT_OF(c_pageTexts));
    FillLists(hDlg);
    SendDlgItemMessageW(hDlg, IDC_SCAN_TIME_LIST, CB_SETCURSEL,
                        ChoiceIndex(c_scanTimeChoices, SCAN_TIME_CHOICES, ScanTime), 0);
    SendDlgItemMessageW(hDlg, IDC_READ_POWER_LIST, CB_SETCURSEL,
                        ChoiceIndex(c_readPowerChoices, READ_POWER_CHOICES, ReadPower), 0);
    return TRUE;
}

// The list's selection as an index into its table, or -1 without one.
static int SelectedChoice(HWND hDlg, int id, int count)
{
    LRESULT selection = SendDlgItemMessageW(hDlg, id, CB_GETCURSEL, 0, 0);

    return selection >= 0 && selection < count ? (int)selection : -1;
}

static void OnScanTimeCommand(HWND hDlg)
{
    int choice = SelectedChoice(hDlg, IDC_SCAN_TIME_LIST, SCAN_TIME_CHOICES);

    if (choice < 0 || c_scanTimeChoices[choice] == ScanTime)
        return;
    SetSetting(&ScanTime, (DWORD)c_scanTimeChoices[choice]);
    WriteSetting(TEXT("ScanTime"), ScanTime);
}

// Wake, power level, sleep under the module lock. A module that cannot be woken is not put
// to sleep; the new level then reaches it at its next power-up.
static void SendReadPowerToModule(DWORD readPower)
{
    EnterModuleOperation();
    if (!WakeModule()) {
        ShowPageError(TEXT("ERROR waking RFID module"));
    } else {
        SetModulePowerLevel(readPower);
        if (!SleepModule())
            ShowPageError(TEXT("ERROR putting RFID module to sleep"));
    }
    LeaveModuleOperation();
}

// A pick made while a box of a scan or of a read power change is open on this thread would
// run inside that operation: it is not taken, and the list shows the stored value again.
static void OnReadPowerCommand(HWND hDlg)
{
    int choice = SelectedChoice(hDlg, IDC_READ_POWER_LIST, READ_POWER_CHOICES);

    if (InModuleOperation()) {
        SendDlgItemMessageW(hDlg, IDC_READ_POWER_LIST, CB_SETCURSEL,
                            ChoiceIndex(c_readPowerChoices, READ_POWER_CHOICES, ReadPower), 0);
        return;
    }
    if (choice < 0 || c_readPowerChoices[choice] == ReadPower)
        return;
    SetSetting(&ReadPower, (DWORD)c_readPowerChoices[choice]);
    WriteSetting(TEXT("ReadPower"), ReadPower);
    SendReadPowerToModule(ReadPower);
}

// The notification code is not looked at: a command that leaves the selection as it is
// changes nothing.
static BOOL OnCommand(HWND hDlg, int id)
{
    switch (id) {
    case IDC_SCAN_TIME_LIST:
        OnScanTimeCommand(hDlg);
        break;
    case IDC_READ_POWER_LIST:
        OnReadPowerCommand(hDlg);
        break;
    }
    return TRUE;
}

BOOL CALLBACK ScanTimePageProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(lParam);
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(hDlg);
    case WM_COMMAND:
        // The focus coming to or leaving a list is no choice: it must not store the entry the
        // list shows in place of a stored value the list does not offer (11 would become 10).
        if (HIWORD(wParam) == CBN_SETFOCUS || HIWORD(wParam) == CBN_KILLFOCUS)
            return TRUE;
        return OnCommand(hDlg, LOWORD(wParam));
    case WM_DESTROY:
        EndPageFrame(PAGE_SCAN_TIME);
        return TRUE;
    }
    return FALSE;
}
