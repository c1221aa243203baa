// The splash dialog, centred on the screen, and the loader thread that runs the module probe.
#include "app/splash.h"

#include <commctrl.h>

#include "app/program_state.h"
#include "app/resource.h"
#include "module/module_probe.h"

#define LOADER_THREAD_PRIORITY 250
#define PROGRESS_RANGE_0_TO_20 0x140000 // MAKELPARAM(0, 20): one step per power-up step

static HWND s_hSplashWindow = NULL;

static void CentreOnScreen(HWND hDlg)
{
    RECT rc;
    int x, y;

    GetWindowRect(hDlg, &rc);
    x = (GetSystemMetrics(SM_CXSCREEN) - (rc.right - rc.left)) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - (rc.bottom - rc.top)) / 2;
    SetWindowPos(hDlg, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

static BOOL OnSplashInitDialog(HWND hDlg)
{
    HANDLE hThread;

    CentreOnScreen(hDlg);
    s_hSplashWindow = hDlg;
    hThread = CreateThread(NULL, 0, LoaderThread, (LPVOID)GetDlgItem(hDlg, IDC_SPLASH_PROGRESS), 0, NULL);
    if (hThread == NULL) {
        // Only the loader closes the splash: without it start-up ends as after a failed probe.
        g_bModuleReady = FALSE;
        EndDialog(hDlg, 0);
        return TRUE;
    }
    // The loader ends on its own and nobody waits for it.
    CloseHandle(hThread);
    return TRUE;
}

BOOL CALLBACK SplashDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(wParam);
    UNREFERENCED_PARAMETER(lParam);
    switch (message) {
    case WM_INITDIALOG:
        return OnSplashInitDialog(hDlg);
    case WM_CLOSE:
        EndDialog(hDlg, 0);
        return TRUE;
    case WM_DESTROY:
        return TRUE;
    }
    return FALSE;
}

static void ShowLoadingStatus(HWND hProgressBar)
{
    LoadStringW(g_hStringTable, IDS_LOADING, g_szScratch, SCRATCH_STRING_CHARS);
    SetDlgItemTextW(GetParent(hProgressBar), IDC_SPLASH_STATUS, g_szScratch);
    SendMessageW(hProgressBar, PBM_SETRANGE, 0, PROGRESS_RANGE_0_TO_20);
    SendMessageW(hProgressBar, PBM_SETSTEP, 1, 0);
    SendMessageW(hProgressBar, PBM_SETPOS, 0, 0);
}

DWORD WINAPI LoaderThread(LPVOID lpParameter)
{
    HWND hProgressBar = (HWND)lpParameter;

    if (!CeSetThreadPriority(GetCurrentThread(), LOADER_THREAD_PRIORITY))
        NKDbgPrintfW(TEXT("ERROR setting RFID loading thread priority\r\n"));
    ShowLoadingStatus(hProgressBar);
    if (!ProbeModule(hProgressBar)) {
        g_bModuleReady = FALSE;
        SendMessageW(GetParent(hProgressBar), WM_CLOSE, 0, 0);
    } else {
        SendMessageW(s_hSplashWindow, WM_CLOSE, 0, 0);
    }
    return 0;
}
