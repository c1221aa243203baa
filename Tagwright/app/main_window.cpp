// The main window's procedure: its menu bar, the shell's activation handling, and the shutdown.
#include "app/main_window.h"

#include <aygshell.h>
#include <pm.h>

#include "app/gps_device.h"
#include "app/program_locks.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "app/worker_threads.h"

// Handles the main window's messages. Creation adds an empty menu bar and shortens the window to
// end above it; activation and setting changes go to the shell with one shared SHACTIVATEINFO.
// Closing falls through to the default handling, which destroys the window and so runs the
// shutdown that ends with the quit message.
static HWND s_hMenuBar = NULL;
static SHACTIVATEINFO s_sai;

// The menu bar covers the bottom of the screen: the window ends where the bar begins.
static void ShortenAboveMenuBar(HWND hWnd, HWND hMenuBar)
{
    RECT rcWindow, rcMenuBar;

    GetWindowRect(hWnd, &rcWindow);
    GetWindowRect(hMenuBar, &rcMenuBar);
    // Only the bar's height counts: a window bottom of 640 and a bar from 588 to 640 give 588.
    rcWindow.bottom -= rcMenuBar.bottom - rcMenuBar.top;
    MoveWindow(hWnd, rcWindow.left, rcWindow.top, rcWindow.right - rcWindow.left, rcWindow.bottom - rcWindow.top,
               FALSE);
}

static void OnCreate(HWND hWnd)
{
    SHMENUBARINFO mbi;

    s_sai = SHACTIVATEINFO();
    s_sai.cbSize = sizeof(s_sai);
    mbi = SHMENUBARINFO();
    mbi.cbSize = sizeof(mbi);
    mbi.hwndParent = hWnd;
    mbi.dwFlags = SHCMBF_EMPTYBAR;
    mbi.hInstRes = g_hInstance;
    s_hMenuBar = NULL;
    // Without a bar the window keeps its full height, and the NULL handle makes OnDestroy skip it.
    if (SHCreateMenuBar(&mbi) && mbi.hwndMB != NULL) {
        s_hMenuBar = mbi.hwndMB;
        ShortenAboveMenuBar(hWnd, s_hMenuBar);
    }
}

static void LeaveUnattendedMode(void)
{
    if (!g_bUnattended)
        return;
    // Clearing the flag lets the mode be given back once only.
    g_bUnattended = FALSE;
    PowerPolicyNotify(PPN_UNATTENDEDMODE, FALSE);
}

static void FreeStringTable(void)
{
    if (g_hStringTable == NULL)
        return;
    FreeLibrary(g_hStringTable);
    g_hStringTable = NULL;
}

// The shutdown: the workers end before anything they use is given back.
static void OnDestroy(void)
{
    StopWorkerThreads();
    LeaveUnattendedMode();
    ReleaseHardware();
    CloseGpsDevice();
    // CloseGpsDevice enters the GPS lock, so the locks are deleted only after it.
    DeleteScanLocks();
    FreeStringTable();
    if (s_hMenuBar != NULL) {
        DestroyWindow(s_hMenuBar);
        s_hMenuBar = NULL;
    }
    PostQuitMessage(0);
}

static void OnPaint(HWND hWnd)
{
    PAINTSTRUCT ps;

    // Nothing is drawn, but BeginPaint validates the window; otherwise WM_PAINT would keep
    // arriving.
    BeginPaint(hWnd, &ps);
    EndPaint(hWnd, &ps);
}

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(hWnd);
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_ACTIVATE:
        SHHandleWMActivate(hWnd, wParam, lParam, &s_sai, 0);
        return 0;
    case WM_SETTINGCHANGE:
        SHHandleWMSettingChange(hWnd, wParam, lParam, &s_sai);
        return 0;
    case WM_PAINT:
        OnPaint(hWnd);
        return 0;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}
