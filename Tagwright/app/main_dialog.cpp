// The main status dialog: texts, fonts, the two layouts, the check boxes and the buttons.
#include "app/main_dialog.h"

#include <aygshell.h>
#include <strsafe.h>

#include "app/dialog_helpers.h"
#include "app/program_state.h"
#include "app/resource.h"
#include "app/settings.h"
#include "pages/settings_sheet.h"

// Runs the main status dialog: its procedure hands each message to a small handler. Creation makes
// the menu bar, goes full screen, fills in texts and fonts, measures the dialog and then places
// the controls from the table for the screen's orientation; a later rotation only repeats the
// placing. The autostart box stands for the existence of a shortcut file, the minimized box for a
// stored setting. Fonts, menu bar and measured rectangle are file statics, so the code serves one
// dialog at a time.
#define PROGRAM_NAME TEXT("Tagwright")
#define PROGRAM_VERSION TEXT("1.0.3")
#define SHORTCUT_PATH_CHARS 260

// The platform's shortcut format: the length of the quoted target, "#", the quoted target;
// 8-bit, no terminator.
static const char c_szStartupShortcut[] = "24#\"\\Windows\\Tagwright.exe\"";

// A control's place in pixels.
typedef struct {
    int id;
    int x;
    int y;
    int cx;
    int cy;
} CONTROL_PLACE;

// One orientation: the controls above the rows, where row 1 begins, the dialog's height.
typedef struct {
    const CONTROL_PLACE* places;
    int placeCount;
    int firstRowTop;
    int dialogHeight;
} DIALOG_LAYOUT;

// Each place: control id, x, y, width, height in pixels.
static const CONTROL_PLACE c_portraitPlaces[] = {
    {IDC_MAIN_LOGO, 98, 0, 280, 82},        {IDC_MAIN_ICON, 84, 96, 64, 64},
    {IDC_MAIN_NAME, 156, 96, 300, 32},      {IDC_MAIN_VERSION, 156, 130, 300, 26},
    {IDC_MAIN_AUTOSTART, 32, 168, 420, 64}, {IDC_MAIN_MINIMIZED, 32, 236, 420, 64},
    {IDC_MAIN_SETTINGS, 14, 320, 220, 120}, {IDC_MAIN_EXIT, 246, 320, 220, 120},
};

// Lists the same controls as the portrait table: one left out here would keep its portrait place
// after the screen turns.
static const CONTROL_PLACE c_landscapePlaces[] = {
    {IDC_MAIN_LOGO, 0, 0, 280, 82},          {IDC_MAIN_ICON, 288, 16, 64, 64},
    {IDC_MAIN_NAME, 360, 16, 278, 32},       {IDC_MAIN_VERSION, 360, 48, 278, 26},
    {IDC_MAIN_AUTOSTART, 16, 96, 384, 64},   {IDC_MAIN_MINIMIZED, 16, 178, 384, 64},
    {IDC_MAIN_SETTINGS, 400, 100, 220, 120}, {IDC_MAIN_EXIT, 400, 230, 220, 120},
};

#define PORTRAIT_FIRST_ROW_TOP 446
#define PORTRAIT_DIALOG_HEIGHT 598
#define LANDSCAPE_FIRST_ROW_TOP 284
#define LANDSCAPE_DIALOG_HEIGHT 376

static const DIALOG_LAYOUT c_portraitLayout = {c_portraitPlaces, COUNT_OF(c_portraitPlaces), PORTRAIT_FIRST_ROW_TOP,
                                               PORTRAIT_DIALOG_HEIGHT};
static const DIALOG_LAYOUT c_landscapeLayout = {c_landscapePlaces, COUNT_OF(c_landscapePlaces), LANDSCAPE_FIRST_ROW_TOP,
                                                LANDSCAPE_DIALOG_HEIGHT};

// The four rows, label and value; both orientations place them alike below firstRowTop.
#define ROW_COUNT 4
#define ROW_PITCH 22
#define ROW_HEIGHT 20
#define ROW_LABEL_X 0
#define ROW_VALUE_X 200
// Labels cover x 0 to 198 and values start at 200, which leaves one pixel free between the
// columns.
#define ROW_WIDTH 199
typedef struct {
    int labelId;
    int valueId;
} STATUS_ROW;

static const STATUS_ROW c_rows[ROW_COUNT] = {
    {IDC_MAIN_REGION_LABEL, IDC_MAIN_REGION},
    {IDC_MAIN_POD_LABEL, IDC_MAIN_POD},
    {IDC_MAIN_HARDWARE_LABEL, IDC_MAIN_HARDWARE},
    {IDC_MAIN_FIRMWARE_LABEL, IDC_MAIN_FIRMWARE},
};

// Fixed captions only; the values beside the row labels are set separately in SetStatusTexts.
static const CONTROL_TEXT c_controlTexts[] = {
    {IDC_MAIN_AUTOSTART, IDS_AUTOSTART},
    {IDC_MAIN_MINIMIZED, IDS_START_MINIMIZED},
    {IDC_MAIN_SETTINGS, IDS_SETTINGS},
    {IDC_MAIN_EXIT, IDS_EXIT},
    {IDC_MAIN_REGION_LABEL, IDS_REGION_LABEL},
    {IDC_MAIN_POD_LABEL, IDS_POD_LABEL},
    {IDC_MAIN_HARDWARE_LABEL, IDS_HARDWARE_LABEL},
    {IDC_MAIN_FIRMWARE_LABEL, IDS_FIRMWARE_LABEL},
};

#define FONT_FACE TEXT("MS Sans Serif")
// A negative height asks GDI for that character height, without the internal leading a positive
// cell height includes.
#define BUTTON_FONT_HEIGHT (-23)
#define BUTTON_FONT_WEIGHT 650
#define TITLE_FONT_HEIGHT (-27)
#define TITLE_FONT_WEIGHT 650
#define TEXT_FONT_HEIGHT (-16)
#define TEXT_FONT_WEIGHT 300

static HWND s_hDialogMenuBar = NULL;
static HFONT s_hTitleFont = NULL;
static HFONT s_hButtonFont = NULL;
static HFONT s_hTextFont = NULL;
// Screen rectangle measured once in OnInitDialog; ApplyLayout uses only its top, so each later
// layout keeps the same upper edge.
static RECT s_rcDialog;

// Moves the children without repainting them; the dialog's own move comes last and asks for the
// repaint that shows the new arrangement in one go.
static void ApplyLayout(HWND hDlg, const DIALOG_LAYOUT* layout)
{
    int i;

    for (i = 0; i < layout->placeCount; i++) {
        const CONTROL_PLACE* place = &layout->places[i];
        MoveWindow(GetDlgItem(hDlg, place->id), place->x, place->y, place->cx, place->cy, FALSE);
    }
    for (i = 0; i < ROW_COUNT; i++) {
        // Portrait rows start at 446, 468, 490 and 512, and the last ends at 532 of 598. Landscape
        // rows start at 284 and the last ends at 370 of 376, so a fifth row would need a taller
        // landscape dialog.
        int y = layout->firstRowTop + ROW_PITCH * i;
        MoveWindow(GetDlgItem(hDlg, c_rows[i].labelId), ROW_LABEL_X, y, ROW_WIDTH, ROW_HEIGHT, FALSE);
        MoveWindow(GetDlgItem(hDlg, c_rows[i].valueId), ROW_VALUE_X, y, ROW_WIDTH, ROW_HEIGHT, FALSE);
    }
    MoveWindow(hDlg, 0, s_rcDialog.top, GetSystemMetrics(SM_CXSCREEN), layout->dialogHeight, TRUE);
}

void ApplyPortraitLayout(HWND hDlg)
{
    ApplyLayout(hDlg, &c_portraitLayout);
}

void ApplyLandscapeLayout(HWND hDlg)
{
    ApplyLayout(hDlg, &c_landscapeLayout);
}

static void ApplyLayoutForScreen(HWND hDlg)
{
    // 640 by 480 counts as landscape, 480 by 640 as portrait; a square screen also gets the
    // portrait layout.
    if (GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN))
        ApplyLandscapeLayout(hDlg);
    else
        ApplyPortraitLayout(hDlg);
}

static void InitFullScreen(HWND hDlg)
{
    SHINITDLGINFO shidi;

    // The mask tells the shell that dwFlags is the member to read.
    shidi.dwMask = SHIDIM_FLAGS;
    shidi.hDlg = hDlg;
    shidi.dwFlags = SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_CANCELBUTTON;
    SHInitDialog(&shidi);
}

static UINT RegionStringId(BYTE regionCode)
{
    switch (regionCode) {
    case 1:
        return IDS_REGION_1;
    case 2:
        return IDS_REGION_2;
    case 3:
        return IDS_REGION_3;
    }
    // Any code other than 1, 2 or 3, such as 0 or 4, is shown as not set.
    return IDS_REGION_NOT_SET;
}

static void SetStatusTexts(HWND hDlg)
{
    SetDlgItemTextW(hDlg, IDC_MAIN_NAME, PROGRAM_NAME);
    // The label and version are joined in the shared scratch buffer, so the result must reach its
    // control before the SetTextFromTable call below overwrites the buffer.
    LoadStringW(g_hStringTable, IDS_VERSION_LABEL, g_szScratch, SCRATCH_STRING_CHARS);
    StringCchCatW(g_szScratch, SCRATCH_STRING_CHARS, PROGRAM_VERSION);
    SetDlgItemTextW(hDlg, IDC_MAIN_VERSION, g_szScratch);
    SetDlgItemTextW(hDlg, IDC_MAIN_POD, g_szPodRevision);
    SetDlgItemTextW(hDlg, IDC_MAIN_HARDWARE, g_szHardwareVersion);
    SetDlgItemTextW(hDlg, IDC_MAIN_FIRMWARE, g_szFirmwareVersion);
    SetTextFromTable(hDlg, IDC_MAIN_REGION, RegionStringId(g_bRegionCode));
    SetTextsFromTable(hDlg, c_controlTexts, COUNT_OF(c_controlTexts));
}

static HFONT CreateSwissFont(LONG height, LONG weight)
{
    LOGFONTW lf;

    // Clearing the structure first leaves the fields not set here at zero, their default for the
    // font mapper.
    lf = LOGFONTW();
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    StringCchCopyW(lf.lfFaceName, LF_FACESIZE, FONT_FACE);
    return CreateFontIndirectW(&lf);
}

static void SetControlFont(HWND hDlg, int id, HFONT hFont)
{
    SendDlgItemMessageW(hDlg, id, WM_SETFONT, (WPARAM)hFont, FALSE);
}

// Controls do not own a font received through WM_SETFONT, so the three handles stay in statics
// until OnDestroy deletes them. The version text and the check boxes get no font here.
static void CreateAndSetFonts(HWND hDlg)
{
    int i;

    s_hButtonFont = CreateSwissFont(BUTTON_FONT_HEIGHT, BUTTON_FONT_WEIGHT);
    s_hTitleFont = CreateSwissFont(TITLE_FONT_HEIGHT, TITLE_FONT_WEIGHT);
    s_hTextFont = CreateSwissFont(TEXT_FONT_HEIGHT, TEXT_FONT_WEIGHT);
    SetControlFont(hDlg, IDC_MAIN_NAME, s_hTitleFont);
    for (i = 0; i < ROW_COUNT; i++) {
        SetControlFont(hDlg, c_rows[i].labelId, s_hTextFont);
        SetControlFont(hDlg, c_rows[i].valueId, s_hTextFont);
    }
    SetControlFont(hDlg, IDC_MAIN_SETTINGS, s_hButtonFont);
    SetControlFont(hDlg, IDC_MAIN_EXIT, s_hButtonFont);
}

// Shared by the display and the click handler, so both work on the same shortcut file.
static void LoadShortcutPath(LPWSTR szPath)
{
    LoadStringW(g_hStringTable, IDS_STARTUP_SHORTCUT, szPath, SHORTCUT_PATH_CHARS);
}

static void ShowCheckBoxStates(HWND hDlg)
{
    WCHAR szPath[SHORTCUT_PATH_CHARS];

    LoadShortcutPath(szPath);
    // The file's existence alone ticks the box; its content is not looked at.
    if (GetFileAttributesW(szPath) != INVALID_FILE_ATTRIBUTES)
        CheckDlgButton(hDlg, IDC_MAIN_AUTOSTART, BST_CHECKED);
    if (StartMinimized)
        CheckDlgButton(hDlg, IDC_MAIN_MINIMIZED, BST_CHECKED);
}

static BOOL OnInitDialog(HWND hDlg)
{
    s_hDialogMenuBar = CreateEmptyMenuBar(hDlg);
    InitFullScreen(hDlg);
    SetStatusTexts(hDlg);
    CreateAndSetFonts(hDlg);
    // Must follow InitFullScreen, which sizes the dialog, and precede the layout, which reads the
    // measured top.
    GetWindowRect(hDlg, &s_rcDialog);
    ApplyLayoutForScreen(hDlg);
    ShowCheckBoxStates(hDlg);
    return TRUE;
}

// The host builds and runs the whole sheet while it is created; it is still a window
// afterwards only when the sheet could not be built.
static void OpenSettings(HWND hDlg)
{
    HWND hHost = CreateDialogParamW(g_hInstance, MAKEINTRESOURCEW(IDD_SHEET_HOST), hDlg, SettingsHostDialogProc, 0);
    if (!IsWindow(hHost))
        return;
    SetWindowLongW(hHost, GWL_STYLE, GetWindowLongW(hHost, GWL_STYLE) & ~WS_CAPTION);
    ShowWindow(hHost, SW_SHOW);
    UpdateWindow(hHost);
}

static void WriteStartupShortcut(LPCWSTR szPath)
{
    DWORD written = 0;
    // CREATE_ALWAYS empties an existing file, so no tail of a longer old shortcut remains.
    HANDLE hFile = CreateFileW(szPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    // The target has 22 characters, and its two quotes make the 24 in the prefix; a different
    // target needs a new count. Subtracting 1 keeps the string's terminator out of the file.
    WriteFile(hFile, c_szStartupShortcut, sizeof(c_szStartupShortcut) - 1, &written, NULL);
    CloseHandle(hFile);
}

static void OnAutostartClicked(HWND hDlg)
{
    WCHAR szPath[SHORTCUT_PATH_CHARS];

    LoadShortcutPath(szPath);
    if (IsDlgButtonChecked(hDlg, IDC_MAIN_AUTOSTART) == BST_CHECKED)
        WriteStartupShortcut(szPath);
    else
        DeleteFileW(szPath);
}

static void OnStartMinimizedClicked(HWND hDlg)
{
    // Reduces the box's state to 1 or 0, and hands the same value to WriteSetting that the running
    // program now holds.
    StartMinimized = IsDlgButtonChecked(hDlg, IDC_MAIN_MINIMIZED) == BST_CHECKED ? 1 : 0;
    WriteSetting(TEXT("StartMinimized"), StartMinimized);
}

static BOOL OnCommand(HWND hDlg, WORD id)
{
    switch (id) {
    // Cancel only minimizes the dialog and the program keeps running; the Exit button is what ends
    // it.
    case IDCANCEL:
        ShowWindow(hDlg, SW_MINIMIZE);
        return TRUE;
    case IDC_MAIN_SETTINGS:
        OpenSettings(hDlg);
        return TRUE;
    case IDC_MAIN_EXIT:
        // The owner has no case for WM_CLOSE, so default handling destroys it and its owned
        // windows. The call is synchronous: hDlg is already gone when it returns and must not be
        // used afterwards.
        SendMessageW(GetParent(hDlg), WM_CLOSE, 0, 0);
        return TRUE;
    case IDC_MAIN_AUTOSTART:
        OnAutostartClicked(hDlg);
        return TRUE;
    case IDC_MAIN_MINIMIZED:
        OnStartMinimizedClicked(hDlg);
        return TRUE;
    }
    return FALSE;
}

// Clearing the handle after deletion makes a second call do nothing.
static void DeleteFont(HFONT* phFont)
{
    if (*phFont != NULL)
        DeleteObject(*phFont);
    *phFont = NULL;
}

static BOOL OnDestroy(void)
{
    DeleteFont(&s_hTitleFont);
    DeleteFont(&s_hButtonFont);
    DeleteFont(&s_hTextFont);
    if (s_hDialogMenuBar != NULL)
        DestroyWindow(s_hDialogMenuBar);
    s_hDialogMenuBar = NULL;
    return TRUE;
}

BOOL CALLBACK MainDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(lParam);
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(hDlg);
    case WM_COMMAND:
        return OnCommand(hDlg, LOWORD(wParam));
    case WM_SETTINGCHANGE:
        // This value announces a display rotation; other setting changes leave the layout alone.
        if (wParam == SETTINGCHANGE_RESET)
            ApplyLayoutForScreen(hDlg);
        return FALSE;
    case WM_DESTROY:
        return OnDestroy();
    }
    return FALSE;
}
