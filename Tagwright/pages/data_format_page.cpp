// The data format page: the format list, the three element lists and the GPS device.
#include "pages/data_format_page.h"

#include <strsafe.h>

#include "app/dialog_helpers.h"
#include "app/gps_device.h"
#include "app/program_state.h"
#include "app/resource.h"
#include "app/settings.h"
#include "pages/page_frame.h"

#define SLOT_COUNT 3
#define NO_SELECTION (-1)

// The element lists' entries in list order: the element code each stands for, and its text
// (a string of the string table DLL, or a fixed text when stringId is 0).
typedef struct {
    DWORD code;
    UINT stringId;
    LPCWSTR fixedText;
} ELEMENT_ENTRY;

#define ELEMENT_INDEX_GPS 6
#define ELEMENT_INDEX_DATE 7
#define ELEMENT_INDEX_TIME 8

static const ELEMENT_ENTRY c_elements[ELEMENT_CHOICES] = {
    {ELEMENT_NONE, IDS_ELEMENT_NONE, NULL},     {ELEMENT_LINE_FEED, 0, TEXT("<LF>")},
    {ELEMENT_CARRIAGE_RETURN, 0, TEXT("<CR>")}, {ELEMENT_NUMBER_SIGN, 0, TEXT("#")},
    {ELEMENT_DOLLAR_SIGN, 0, TEXT("$")},        {ELEMENT_TAB, IDS_ELEMENT_TAB, NULL},
    {ELEMENT_GPS, IDS_ELEMENT_GPS, NULL},       {ELEMENT_DATE, IDS_ELEMENT_DATE, NULL},
    {ELEMENT_TIME, IDS_ELEMENT_TIME, NULL},
};

// One element slot: its bit in DataFormat, its controls and the settings it drives.
typedef struct {
    DWORD formatBit;
    int labelId;
    int listId;
    DWORD* code;
    LPCWSTR codeName;
    BOOL* gps;
    LPCWSTR gpsName;
    BOOL* date;
    LPCWSTR dateName;
    BOOL* time;
    LPCWSTR timeName;
} ELEMENT_SLOT;

static const ELEMENT_SLOT c_slots[SLOT_COUNT] = {
    {DATAFORMAT_PREFIX, IDC_PREFIX_LABEL, IDC_PREFIX_LIST, &DataPrefix, TEXT("DataPrefix"), &GPSLatLongPrefix,
     TEXT("GPSLatLongPrefix"), &DatePrefix, TEXT("DatePrefix"), &TimePrefix, TEXT("TimePrefix")},
    {DATAFORMAT_SUFFIX1, IDC_SUFFIX1_LABEL, IDC_SUFFIX1_LIST, &DataSuffix1, TEXT("DataSuffix1"), &GPSLatLongSuffix1,
     TEXT("GPSLatLongSuffix1"), &DateSuffix1, TEXT("DateSuffix1"), &TimeSuffix1, TEXT("TimeSuffix1")},
    {DATAFORMAT_SUFFIX2, IDC_SUFFIX2_LABEL, IDC_SUFFIX2_LIST, &DataSuffix2, TEXT("DataSuffix2"), &GPSLatLongSuffix2,
     TEXT("GPSLatLongSuffix2"), &DateSuffix2, TEXT("DateSuffix2"), &TimeSuffix2, TEXT("TimeSuffix2")},
};

static const CONTROL_TEXT c_pageTexts[] = {
    {IDC_FORMAT_LABEL, IDS_FORMAT_LABEL},
    {IDC_PREFIX_LABEL, IDS_PREFIX_LABEL},
    {IDC_SUFFIX1_LABEL, IDS_SUFFIX1_LABEL},
    {IDC_SUFFIX2_LABEL, IDS_SUFFIX2_LABEL},
};

// The index each element list last gave the page, or NO_SELECTION; a pick equal to it is
// not taken again.
static int s_rememberedSelections[SLOT_COUNT];

static int ListSelection(HWND hDlg, int listId)
{
    return (int)SendDlgItemMessageW(hDlg, listId, CB_GETCURSEL, 0, 0);
}

static void ClearSlotFlags(const ELEMENT_SLOT* slot)
{
    SetSetting(slot->gps, FALSE);
    SetSetting(slot->date, FALSE);
    SetSetting(slot->time, FALSE);
}

// The GPS, date or time flag of an element index; the others set no flag.
static void SetFlagOfElement(const ELEMENT_SLOT* slot, int index)
{
    switch (index) {
    case ELEMENT_INDEX_GPS:
        SetSetting(slot->gps, TRUE);
        break;
    case ELEMENT_INDEX_DATE:
        SetSetting(slot->date, TRUE);
        break;
    case ELEMENT_INDEX_TIME:
        SetSetting(slot->time, TRUE);
        break;
    }
}

static int ElementIndexOfCode(DWORD code)
{
    for (int i = 0; i < ELEMENT_CHOICES; i++)
        if (c_elements[i].code == code)
            return i;
    return NO_SELECTION;
}

void ApplyDataFormat(HWND hDlg)
{
    int i;

    if (DataFormat < FORMAT_CHOICES) {
        for (i = 0; i < SLOT_COUNT; i++)
            EnableWindow(GetDlgItem(hDlg, c_slots[i].labelId), (DataFormat & c_slots[i].formatBit) != 0);
        for (i = 0; i < SLOT_COUNT; i++)
            ShowWindow(GetDlgItem(hDlg, c_slots[i].listId), (DataFormat & c_slots[i].formatBit) ? SW_SHOW : SW_HIDE);
        for (i = 0; i < SLOT_COUNT; i++)
            if ((DataFormat & c_slots[i].formatBit) == 0)
                ClearSlotFlags(&c_slots[i]);
    }
    // Never clears a flag; a list is visible only while the page itself is shown.
    for (i = 0; i < SLOT_COUNT; i++)
        if (IsWindowVisible(GetDlgItem(hDlg, c_slots[i].listId)))
            SetFlagOfElement(&c_slots[i], ListSelection(hDlg, c_slots[i].listId));
}

// Each entry goes to the three lists before the next entry.
static void FillElementLists(HWND hDlg)
{
    for (int entry = 0; entry < ELEMENT_CHOICES; entry++) {
        if (c_elements[entry].stringId != 0)
            LoadStringW(g_hStringTable, c_elements[entry].stringId, g_szScratch, SCRATCH_STRING_CHARS);
        else
            StringCchCopyW(g_szScratch, SCRATCH_STRING_CHARS, c_elements[entry].fixedText);
        for (int slot = 0; slot < SLOT_COUNT; slot++)
            SendDlgItemMessageW(hDlg, c_slots[slot].listId, CB_ADDSTRING, 0, (LPARAM)g_szScratch);
    }
}

static BOOL OnInitDialog(HWND hDlg)
{
    int i;

    BeginPageFrame(hDlg, PAGE_DATA_FORMAT, TEXT("ERROR creating menu bar in User Dlg\r\n"));
    SetTextsFromTable(hDlg, c_pageTexts, COUNT_OF(c_pageTexts));
    for (i = 0; i < FORMAT_CHOICES; i++) {
        LoadStringW(g_hStringTable, IDS_FORMAT_FIRST + i, g_szScratch, SCRATCH_STRING_CHARS);
        SendDlgItemMessageW(hDlg, IDC_FORMAT_LIST, CB_ADDSTRING, 0, (LPARAM)g_szScratch);
    }
    FillElementLists(hDlg);
    // Not range-checked: a stored format the list does not offer leaves it without selection.
    SendDlgItemMessageW(hDlg, IDC_FORMAT_LIST, CB_SETCURSEL, DataFormat, 0);
    for (i = 0; i < SLOT_COUNT; i++)
        SendDlgItemMessageW(hDlg, c_slots[i].listId, CB_SETCURSEL, ElementIndexOfCode(*c_slots[i].code), 0);
    ApplyDataFormat(hDlg);
    for (i = 0; i < SLOT_COUNT; i++)
        s_rememberedSelections[i] = ListSelection(hDlg, c_slots[i].listId);
    return TRUE;
}

static void OnFormatCommand(HWND hDlg)
{
    DWORD selection = (DWORD)ListSelection(hDlg, IDC_FORMAT_LIST);

    // Unsigned: a list without selection (-1) never passes.
    if (selection == DataFormat || selection >= FORMAT_CHOICES)
        return;
    SetSetting(&DataFormat, selection);
    WriteSetting(TEXT("DataFormat"), DataFormat);
    ApplyDataFormat(hDlg);
}

static void OnElementCommand(HWND hDlg, int slotIndex)
{
    const ELEMENT_SLOT* slot = &c_slots[slotIndex];
    int selection = ListSelection(hDlg, slot->listId);

    if (selection == s_rememberedSelections[slotIndex] || (DWORD)selection >= ELEMENT_CHOICES)
        return;
    ClearSlotFlags(slot);
    s_rememberedSelections[slotIndex] = selection;
    SetSetting(slot->code, c_elements[selection].code);
    SetFlagOfElement(slot, selection);
    WriteSetting(slot->codeName, *slot->code);
}

static void WriteSlotFlags(void)
{
    for (int i = 0; i < SLOT_COUNT; i++) {
        WriteSetting(c_slots[i].gpsName, *c_slots[i].gps);
        WriteSetting(c_slots[i].dateName, *c_slots[i].date);
        WriteSetting(c_slots[i].timeName, *c_slots[i].time);
    }
}

// The GPS device is open exactly while a slot holds the GPS position.
static void FollowGpsFlags(void)
{
    BOOL gpsWanted = GPSLatLongPrefix || GPSLatLongSuffix1 || GPSLatLongSuffix2;

    if (gpsWanted && g_hGpsDevice == NULL)
        OpenGpsDevice();
    else if (!gpsWanted && g_hGpsDevice != NULL)
        CloseGpsDevice();
}

// Every command counts, whatever its control and notification: opening a list, a change of
// focus and a pick all rewrite the flags and bring the GPS device in line.
static BOOL OnCommand(HWND hDlg, int id)
{
    if (id == IDC_FORMAT_LIST)
        OnFormatCommand(hDlg);
    for (int i = 0; i < SLOT_COUNT; i++)
        if (c_slots[i].listId == id)
            OnElementCommand(hDlg, i);
    WriteSlotFlags();
    FollowGpsFlags();
    return TRUE;
}

BOOL CALLBACK DataFormatPageProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(lParam);
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(hDlg);
    case WM_COMMAND:
        // The focus coming to or leaving a list is no choice: it must not store the flags that
        // the page cleared in memory only when it opened.
        if (HIWORD(wParam) == CBN_SETFOCUS || HIWORD(wParam) == CBN_KILLFOCUS)
            return TRUE;
        return OnCommand(hDlg, LOWORD(wParam));
    case WM_DESTROY:
        EndPageFrame(PAGE_DATA_FORMAT);
        return TRUE;
    }
    return FALSE;
}
