// The scan button page: the button choice by picture or radio button, the feedback check boxes.
#include "pages/scan_button_page.h"

#include "app/dialog_helpers.h"
#include "app/resource.h"
#include "app/settings.h"
#include "buttonmap/scan_button.h"
#include "pages/page_frame.h"

#define BUTTON_CHOICES 4

static const CONTROL_TEXT c_pageTexts[] = {
    {IDC_BUTTON_GROUP, IDS_BUTTON_GROUP},   {IDC_BEEP_ON_GOOD, IDS_ON_TAG_READ}, {IDC_VISUAL_ON_GOOD, IDS_ON_TAG_READ},
    {IDC_BEEP_ON_BAD, IDS_ON_NO_TAG},       {IDC_VISUAL_ON_BAD, IDS_ON_NO_TAG},  {IDC_SOUND_GROUP, IDS_SOUND_GROUP},
    {IDC_PICTURE_GROUP, IDS_PICTURE_GROUP},
};

// A feedback check box and the setting it stands for.
typedef struct {
    int id;
    BOOL* setting;
    LPCWSTR name;
} FEEDBACK_BOX;

static const FEEDBACK_BOX c_feedbackBoxes[] = {
    {IDC_BEEP_ON_GOOD, &BeepOnGood, TEXT("BeepOnGood")},
    {IDC_BEEP_ON_BAD, &BeepOnBad, TEXT("BeepOnBad")},
    {IDC_VISUAL_ON_GOOD, &VisualOnGood, TEXT("VisualOnGood")},
    {IDC_VISUAL_ON_BAD, &VisualOnBad, TEXT("VisualOnBad")},
};

static void CheckButtonChoice(HWND hDlg, DWORD choice)
{
    for (DWORD n = 0; n < BUTTON_CHOICES; n++)
        SendDlgItemMessageW(hDlg, IDC_BUTTON0_RADIO + n, BM_SETCHECK, n == choice ? 1 : 0, 0);
}

static BOOL OnInitDialog(HWND hDlg)
{
    int i;

    BeginPageFrame(hDlg, PAGE_SCAN_BUTTON, TEXT("ERROR creating menu bar in User Dlg\r\n"));
    SetTextsFromTable(hDlg, c_pageTexts, COUNT_OF(c_pageTexts));
    // A stored button outside 0..3 leaves every radio button unchecked.
    if (ScanButton < BUTTON_CHOICES)
        CheckButtonChoice(hDlg, ScanButton);
    for (i = 0; i < COUNT_OF(c_feedbackBoxes); i++)
        SendDlgItemMessageW(hDlg, c_feedbackBoxes[i].id, BM_SETCHECK, (WPARAM)*c_feedbackBoxes[i].setting, 0);
    return TRUE;
}

// Runs also for the button already chosen: the mapping in force is then left alone.
static void ChooseButton(HWND hDlg, DWORD choice)
{
    CheckButtonChoice(hDlg, choice);
    SetSetting(&ScanButton, choice);
    ChangeScanButton(choice);
    WriteSetting(TEXT("ScanButton"), choice);
}

static void StoreFeedbackBox(HWND hDlg, const FEEDBACK_BOX* box)
{
    BOOL state = (BOOL)SendDlgItemMessageW(hDlg, box->id, BM_GETCHECK, 0, 0);

    SetSetting(box->setting, state);
    WriteSetting(box->name, state);
}

// The notification code is not looked at: a click and a double click on a picture both choose.
static BOOL OnCommand(HWND hDlg, int id)
{
    int i;

    switch (id) {
    case IDC_BUTTON0_PICTURE:
    case IDC_BUTTON0_RADIO:
        ChooseButton(hDlg, 0);
        return TRUE;
    case IDC_BUTTON1_PICTURE:
    case IDC_BUTTON1_RADIO:
        ChooseButton(hDlg, 1);
        return TRUE;
    case IDC_BUTTON2_PICTURE:
    case IDC_BUTTON2_RADIO:
        ChooseButton(hDlg, 2);
        return TRUE;
    case IDC_BUTTON3_PICTURE:
    case IDC_BUTTON3_RADIO:
        ChooseButton(hDlg, 3);
        return TRUE;
    }
    for (i = 0; i < COUNT_OF(c_feedbackBoxes); i++)
        if (c_feedbackBoxes[i].id == id)
            StoreFeedbackBox(hDlg, &c_feedbackBoxes[i]);
    return TRUE;
}

BOOL CALLBACK ScanButtonPageProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(lParam);
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(hDlg);
    case WM_COMMAND:
        return OnCommand(hDlg, LOWORD(wParam));
    case WM_DESTROY:
        EndPageFrame(PAGE_SCAN_BUTTON);
        return FALSE;
    }
    return FALSE;
}
