// Start-up: single instance, main window, string table, settings, the module behind the splash
// dialog, the worker threads and the main status dialog; and the release of the hardware.
#include "app/startup.h"

#include <aygshell.h>
#include <pm.h>

#include "app/gps_device.h"
#include "app/main_dialog.h"
#include "app/main_window.h"
#include "app/program_locks.h"
#include "app/program_state.h"
#include "app/resource.h"
#include "app/settings.h"
#include "app/splash.h"
#include "app/worker_threads.h"
#include "buttonmap/scan_button.h"
#include "module/reader_connection.h"

// Brings the program up in a fixed order and gives the hardware back. StartApplication first looks
// for a running instance, then creates the main window, loads texts and settings, and runs the
// module probe behind the modal splash dialog. Only after a successful probe do the worker
// threads, the status dialog, unattended mode and GPS follow. ReleaseHardware undoes the hardware
// part when the probe fails.
#define APP_STRING_CHARS 100
#define STRING_TABLE_PATH TEXT("\\Windows\\TagLexicon_0409.dll")

HWND g_hMainDialog = NULL;

// Another instance owns the window: the set low bit brings its owned windows (the main status
// dialog) forward with it.
static BOOL BringRunningInstanceForward(LPCWSTR lpszClassName, LPCWSTR lpszTitle)
{
    HWND hRunning = FindWindowW(lpszClassName, lpszTitle);
    if (hRunning == NULL)
        return FALSE;
    SetForegroundWindow((HWND)((ULONG_PTR)hRunning | 1));
    return TRUE;
}

static BOOL LoadStringTable(void)
{
    // Loaded as a data file, the DLL only supplies resources; none of its code runs.
    g_hStringTable = LoadLibraryExW(STRING_TABLE_PATH, NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (g_hStringTable == NULL) {
        NKDbgPrintfW(TEXT("ERROR loading resource DLL\r\n"));
        return FALSE;
    }
    return TRUE;
}

static void ClearVersionTexts(void)
{
    int i;

    for (i = 0; i < VERSION_TEXT_CHARS; i++) {
        g_szPodRevision[i] = 0;
        g_szHardwareVersion[i] = 0;
        g_szFirmwareVersion[i] = 0;
    }
}

// The splash dialog returns once the loader thread has run the probe; non-zero when the
// module came up.
static BOOL ProbeBehindSplash(HWND hMainWindow)
{
    DialogBoxParamW(g_hInstance, MAKEINTRESOURCEW(IDD_SPLASH), hMainWindow, SplashDialogProc, 0);
    // The dialog's own result is ignored, since it closes with 0 on success and failure alike; the
    // flag alone tells them apart.
    return g_bModuleReady;
}

static void ShowMainStatusDialog(HWND hMainWindow, int nCmdShow)
{
    SetWindowLongW(hMainWindow, GWL_STYLE, 0);
    g_hMainDialog = CreateDialogParamW(g_hInstance, MAKEINTRESOURCEW(IDD_MAIN), hMainWindow, MainDialogProc, 0);
    ShowWindow(hMainWindow, nCmdShow);
    UpdateWindow(hMainWindow);
    ShowWindow(g_hMainDialog, SW_SHOW);
    SetForegroundWindow(g_hMainDialog);
}

static void EnterUnattendedMode(void)
{
    if (!PowerDownInSuspend)
        return;
    // Set whatever the call below returns. The platform counts unattended mode requests, so this
    // one needs a matching call with FALSE at shutdown.
    g_bUnattended = TRUE;
    PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE);
}

static void OpenGpsWhenUsed(void)
{
    // One position flag is enough. The scan locks must exist by now, because the GPS lock guards
    // the opening of the device.
    if (GPSLatLongPrefix || GPSLatLongSuffix1 || GPSLatLongSuffix2)
        OpenGpsDevice();
}

BOOL StartApplication(HINSTANCE hInstance, int nCmdShow)
{
    WCHAR szTitle[APP_STRING_CHARS];
    WCHAR szClass[APP_STRING_CHARS];
    HWND hMainWindow;

    g_hInstance = hInstance;
    SHInitExtraControls();
    // Title and class come from the program's own resources, as the string table DLL is not loaded
    // until later.
    LoadStringW(hInstance, IDS_APP_TITLE, szTitle, APP_STRING_CHARS);
    LoadStringW(hInstance, IDS_APP_CLASS, szClass, APP_STRING_CHARS);

    // This must precede the creation of the main window, or the search would find this process's
    // own window and end the start.
    if (BringRunningInstanceForward(szClass, szTitle))
        return FALSE;
    if (!RegisterMainWindowClass(hInstance, szClass))
        return FALSE;
    hMainWindow = CreateWindowExW(0, szClass, szTitle, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  NULL, NULL, hInstance, NULL);
    if (hMainWindow == NULL)
        return FALSE;
    if (!LoadStringTable())
        return FALSE;
    // Settings are loaded before any worker thread exists, which is why LoadSettings may access
    // the fields plainly.
    LoadSettings();
    ClearVersionTexts();
    InitScanLocks();
    if (!ProbeBehindSplash(hMainWindow)) {
        // Earlier failures return without this step because the button, the module and the locks
        // are still untouched then.
        ReleaseHardware();
        DeleteScanLocks();
        return FALSE;
    }

    StartScanTriggerThread();
    ShowMainStatusDialog(hMainWindow, nCmdShow);
    StartPowerWatchThread();
    EnterUnattendedMode();
    OpenGpsWhenUsed();
    // Comes last because ShowMainStatusDialog has to create and show the dialog before it can be
    // minimised.
    if (StartMinimized)
        ShowWindow(g_hMainDialog, SW_MINIMIZE);
    return TRUE;
}

ATOM RegisterMainWindowClass(HINSTANCE hInstance, LPCWSTR lpszClassName)
{
    WNDCLASSW wc;

    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(IDI_TAGWRIGHT));
    wc.hCursor = NULL;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = lpszClassName;
    // Returns 0 on failure, which StartApplication takes as a reason to stop. The class name
    // registered here is also the one a second instance searches for.
    return RegisterClassW(&wc);
}

void ReleaseHardware(void)
{
    // The module lock goes last, after the final use of the module.
    RestoreScanButton();
    PowerDownModule();
    DeleteModuleLock();
}
