// The scan cycle: wake, read, sleep, assemble the record, deliver it, feedback and scan events.
#include "scan/scan_cycle.h"

#include <gpsapi.h>
#include <strsafe.h>

#include "app/program_state.h"
#include "app/resource.h"
#include "app/settings.h"
#include "module/reader_connection.h"
#include <skyetek.h>
#include "scan/type_text.h"

WCHAR g_szOutput[OUTPUT_BUFFER_CHARS];
WCHAR g_szGpsText[GPS_TEXT_CHARS];

#define SCAN_OUTCOME_TAG 1
#define SCAN_OUTCOME_NO_TAG 2
#define SCAN_OUTCOME_ERROR 3

#define PICTURE_WIDTH 211
#define PICTURE_HEIGHT 83
#define PICTURE_SHOW_MS 1500
#define WARNING_BEEP_GAP_MS 250
#define GPS_MAXIMUM_AGE_MS 2000
#define ELEMENT_TEXT_CHARS 32

// Creates or opens the named event, gives it its data (when hasData) and sets it; an event
// that cannot be created is skipped, and no handle is kept.
static void SetScanEvent(LPCWSTR name, BOOL hasData, DWORD data)
{
    HANDLE event = CreateEventW(NULL, FALSE, FALSE, name);
    if (!event)
        return;
    if (hasData)
        SetEventData(event, data);
    SetEvent(event);
    CloseHandle(event);
}

static void ShowErrorBox(HWND owner, LPCWSTR text)
{
    MessageBoxW(owner, text, TEXT(""), MB_OK | MB_SETFOREGROUND);
}

// The identifier of a tag record: terminated wide text from byte 14 on.
static LPCWSTR TagIdentifier(const SKYETEK_TAG* tag)
{
    return (LPCWSTR)((const BYTE*)tag + SKYETEK_TAG_ID_OFFSET);
}

// Copies as much of text as fits before the buffer's last character, keeps the buffer
// terminated, and advances the position by what was copied.
static void AppendText(LPCWSTR text, DWORD* position)
{
    DWORD at = *position;
    while (at < OUTPUT_BUFFER_CHARS - 1 && *text)
        g_szOutput[at++] = *text++;
    if (at < OUTPUT_BUFFER_CHARS)
        g_szOutput[at] = 0;
    *position = at;
}

void AppendElement(DWORD mask, DWORD elementCode, const SYSTEMTIME* localTime, DWORD* position, HWND editBox)
{
    if ((GetSetting(&DataFormat) & mask) == 0)
        return;
    WCHAR element[ELEMENT_TEXT_CHARS];
    switch (elementCode) {
    case ELEMENT_GPS:
        AppendText(g_szGpsText, position);
        return;
    case ELEMENT_DATE:
        StringCchPrintfW(element, ELEMENT_TEXT_CHARS, TEXT("<%04u-%02u-%02u>"), (UINT)localTime->wYear,
                         (UINT)localTime->wMonth, (UINT)localTime->wDay);
        AppendText(element, position);
        return;
    case ELEMENT_TIME:
        StringCchPrintfW(element, ELEMENT_TEXT_CHARS, TEXT("<%02u:%02u:%02u>"), (UINT)localTime->wHour,
                         (UINT)localTime->wMinute, (UINT)localTime->wSecond);
        AppendText(element, position);
        return;
    }
    if (elementCode == ELEMENT_NONE && editBox) {
        AppendText(TEXT("<NULL>"), position);
        return;
    }
    if (*position >= OUTPUT_BUFFER_CHARS - 1)
        return;
    g_szOutput[*position] = (WCHAR)(elementCode & 0xFFFF);
    *position += 1;
    g_szOutput[*position] = 0;
}

void FormatCoordinate(double value, LPWSTR text, size_t textChars)
{
    double magnitude = value < 0 ? -value : value;
    UINT degrees = (UINT)magnitude;
    double minutes = (magnitude - degrees) * 60.0;
    if (g_dwGpsDisplayFormat == 1) {
        StringCchPrintfW(text, textChars, TEXT("%u %0.6f"), degrees, minutes);
        return;
    }
    UINT wholeMinutes = (UINT)minutes;
    double seconds = (minutes - wholeMinutes) * 60.0;
    StringCchPrintfW(text, textChars, TEXT("%u %u %0.4f"), degrees, wholeMinutes, seconds);
}

int FormatGpsPosition(void)
{
    GPS_POSITION position = {};
    position.dwVersion = GPS_VERSION_1;
    position.dwSize = sizeof(position);

    // The data format page may close the device meanwhile: the handle is used under the lock.
    EnterCriticalSection(&g_csGps);
    DWORD result =
        g_hGpsDevice ? GPSGetPosition(g_hGpsDevice, &position, GPS_MAXIMUM_AGE_MS, 0) : (DWORD)ERROR_INVALID_HANDLE;
    LeaveCriticalSection(&g_csGps);

    const DWORD needed = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    if (result != ERROR_SUCCESS || (position.dwValidFields & needed) != needed) {
        g_szGpsText[0] = 0;
        LoadStringW(g_hStringTable, IDS_NO_GPS_FIX, g_szGpsText, GPS_TEXT_CHARS);
        return 0;
    }
    if (g_dwGpsDisplayFormat == 0) {
        StringCchPrintfW(g_szGpsText, GPS_TEXT_CHARS, TEXT("<%0.8f,%0.8f>"), position.dblLatitude,
                         position.dblLongitude);
        return 0;
    }
    WCHAR latitude[GPS_TEXT_CHARS];
    WCHAR longitude[GPS_TEXT_CHARS];
    FormatCoordinate(position.dblLatitude, latitude, GPS_TEXT_CHARS);
    StringCchCatW(latitude, GPS_TEXT_CHARS, position.dblLatitude < 0 ? TEXT("S") : TEXT("N"));
    FormatCoordinate(position.dblLongitude, longitude, GPS_TEXT_CHARS);
    StringCchCatW(longitude, GPS_TEXT_CHARS, position.dblLongitude < 0 ? TEXT("W") : TEXT("E"));
    StringCchPrintfW(g_szGpsText, GPS_TEXT_CHARS, TEXT("<%s,%s>"), latitude, longitude);
    return 0;
}

BOOL CALLBACK FeedbackDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(wParam);
    UNREFERENCED_PARAMETER(lParam);
    if (message != WM_INITDIALOG)
        return FALSE;
    SetWindowLongW(hDlg, GWL_EXSTYLE, GetWindowLongW(hDlg, GWL_EXSTYLE) | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
    int x = (GetSystemMetrics(SM_CXSCREEN) - PICTURE_WIDTH) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - PICTURE_HEIGHT) / 2;
    SetWindowPos(hDlg, HWND_TOPMOST, x, y, PICTURE_WIDTH, PICTURE_HEIGHT, SWP_NOACTIVATE);
    return TRUE;
}

// Shows a picture dialog for 1500 ms. The thread pumps no messages meanwhile: the dialog is
// painted once, at once.
static void ShowPicture(WORD dialogId)
{
    HRSRC resource = FindResourceW(g_hInstance, MAKEINTRESOURCEW(dialogId), RT_DIALOG);
    HGLOBAL loaded = resource ? LoadResource(g_hInstance, resource) : NULL;
    LPCDLGTEMPLATEW dialogTemplate = loaded ? (LPCDLGTEMPLATEW)LockResource(loaded) : NULL;
    if (!dialogTemplate)
        return;
    HWND dialog = CreateDialogIndirectParamW(g_hInstance, dialogTemplate, NULL, FeedbackDialogProc, 0);
    if (!dialog)
        return;
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    Sleep(PICTURE_SHOW_MS);
    DestroyWindow(dialog);
}

static BOOL AnyDateOrTimeFlag(void)
{
    return GetSetting(&DatePrefix) || GetSetting(&DateSuffix1) || GetSetting(&DateSuffix2) || GetSetting(&TimePrefix) ||
           GetSetting(&TimeSuffix1) || GetSetting(&TimeSuffix2);
}

static BOOL AnyGpsFlag(void)
{
    return GetSetting(&GPSLatLongPrefix) || GetSetting(&GPSLatLongSuffix1) || GetSetting(&GPSLatLongSuffix2);
}

static void FinishWithoutTag(HWND editBox)
{
    if (editBox) {
        // A buffer of its own: the scratch buffer may be in use on the user-interface thread.
        WCHAR text[SCRATCH_STRING_CHARS] = {0};
        LoadStringW(g_hStringTable, IDS_NO_TAG_READ, text, SCRATCH_STRING_CHARS);
        SendMessageW(editBox, WM_SETTEXT, 0, (LPARAM)text);
    }
    if (GetSetting(&BeepOnBad)) {
        MessageBeep(MB_ICONEXCLAMATION);
        Sleep(WARNING_BEEP_GAP_MS);
        MessageBeep(MB_ICONEXCLAMATION);
    }
    if (GetSetting(&VisualOnBad))
        ShowPicture(IDD_BAD_READ);
    SetScanEvent(TEXT("RfidEndScan"), TRUE, SCAN_OUTCOME_NO_TAG);
}

// A window of this program is in front (the main status dialog, the settings sheet, a box):
// the keys would reach Tagwright itself, where a tab, a carriage return or a space works its
// controls, so the record is not typed.
static BOOL OwnWindowInFront(void)
{
    HWND front = GetForegroundWindow();
    DWORD process = 0;
    if (front == NULL)
        return FALSE;
    GetWindowThreadProcessId(front, &process);
    return process == GetCurrentProcessId();
}

// Assembles prefix, the identifier and the suffixes and delivers the record, under the output
// lock.
static void AssembleAndDeliver(LPCWSTR identifier, HWND editBox)
{
    EnterCriticalSection(&g_csOutput);
    // Zeros stand for a date or time that no flag asked for: "<0000-00-00>", "<00:00:00>".
    SYSTEMTIME localTime = {};
    if (AnyDateOrTimeFlag())
        GetLocalTime(&localTime);
    if (AnyGpsFlag())
        FormatGpsPosition();

    for (DWORD i = 0; i < OUTPUT_BUFFER_CHARS; ++i)
        g_szOutput[i] = 0;
    DWORD position = 0;
    AppendElement(DATAFORMAT_PREFIX, GetSetting(&DataPrefix), &localTime, &position, editBox);
    AppendText(identifier, &position);
    AppendElement(DATAFORMAT_SUFFIX1, GetSetting(&DataSuffix1), &localTime, &position, editBox);
    AppendElement(DATAFORMAT_SUFFIX2, GetSetting(&DataSuffix2), &localTime, &position, editBox);

    if (editBox)
        SendMessageW(editBox, WM_SETTEXT, 0, (LPARAM)g_szOutput);
    else if (!OwnWindowInFront())
        TypeText(g_szOutput, (INT)position);
    LeaveCriticalSection(&g_csOutput);
}

static void FinishWithTag(LPCWSTR identifier, HWND editBox)
{
    AssembleAndDeliver(identifier, editBox);
    if (GetSetting(&BeepOnGood))
        MessageBeep(MB_ICONASTERISK);
    if (GetSetting(&VisualOnGood))
        ShowPicture(IDD_GOOD_READ);
    SetScanEvent(TEXT("RfidEndScan"), TRUE, SCAN_OUTCOME_TAG);
}

// The read failed: reported with the module lock still held, so nothing else reaches the
// module until the user has answered.
static void FinishAfterReadError(HWND owner, HWND editBox)
{
    ShowErrorBox(owner, TEXT("ERROR reading from RFID module"));
    if (editBox)
        SendMessageW(editBox, WM_SETTEXT, 0, (LPARAM)TEXT("<ERROR>"));
    NKDbgPrintfW(TEXT("---Scan - Error\r\n"));
    SleepModule();
    SetScanEvent(TEXT("RfidEndScan"), TRUE, SCAN_OUTCOME_ERROR);
}

// The tags of one read, as the reader library handed them out; RunScan gives them back.
typedef struct {
    SKYETEK_TAG** list;
    USHORT count;
} TAG_LIST;

static void ReleaseTags(TAG_LIST* tags)
{
    if (tags->list)
        SkyeTek_FreeTags(g_hSkyeTekReader, tags->list, tags->count);
    tags->list = NULL;
    tags->count = 0;
}

// Reads until a tag is seen or the scan time is over; FALSE when a read failed. The budget is
// checked between calls only: a call in progress runs to its end.
static BOOL ReadTags(TAG_LIST* tags)
{
    DWORD budget = GetSetting(&ScanTime) * 100;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < budget) {
        if (SkyeTek_GetTags(g_hSkyeTekReader, SKYETEK_ANY_TAG, &tags->list, &tags->count) != SKYETEK_SUCCESS)
            return FALSE;
        if (tags->count != 0)
            break;
    }
    return TRUE;
}

// Names every tag read and copies the first one's identifier; FALSE when there is no first
// tag (a list whose first entry is none counts as no tag).
static BOOL TakeFirstIdentifier(const TAG_LIST* tags, LPWSTR identifier)
{
    for (USHORT i = 0; i < tags->count; ++i)
        if (tags->list[i])
            NKDbgPrintfW(TEXT("Found tag: %s\r\n"), TagIdentifier(tags->list[i]));
    if (!tags->list || tags->count == 0 || !tags->list[0])
        return FALSE;
    StringCchCopyNW(identifier, SKYETEK_MAX_TAG_ID + 1, TagIdentifier(tags->list[0]), SKYETEK_MAX_TAG_ID);
    return TRUE;
}

// The scan's part inside the module operation: TRUE with the tags read and the module asleep
// again; FALSE when the scan ended here (suspended, the wake or the read failed).
static BOOL ReadTagsAwake(HWND owner, HWND editBox, TAG_LIST* tags)
{
    if (g_bSuspended) {
        NKDbgPrintfW(TEXT("Can't scan because we are suspended.  You are lucky if you ever see this messsage\r\n"));
        return FALSE;
    }
    if (!WakeModule()) {
        ShowErrorBox(NULL, TEXT("ERROR waking up RFID pod"));
        SleepModule();
        return FALSE;
    }
    SetScanEvent(TEXT("RfidBeginScan"), FALSE, 0);
    if (!ReadTags(tags)) {
        ReleaseTags(tags);
        FinishAfterReadError(owner, editBox);
        return FALSE;
    }
    SleepModule();
    return TRUE;
}

void RunScan(HWND owner, HWND editBox)
{
    TAG_LIST tags = {NULL, 0};
    EnterModuleOperation();
    BOOL read = ReadTagsAwake(owner, editBox, &tags);
    LeaveModuleOperation();
    if (!read)
        return;

    WCHAR identifier[SKYETEK_MAX_TAG_ID + 1];
    BOOL found = TakeFirstIdentifier(&tags, identifier);
    ReleaseTags(&tags);
    if (found)
        FinishWithTag(identifier, editBox);
    else
        FinishWithoutTag(editBox);
}
