// The main window: owner of the main status dialog; its destruction is the shutdown.
//
// Contract: MainWndProc runs on the user-interface thread. WM_DESTROY stops both worker
// threads (waiting for them), gives back the unattended mode, the hardware, the GPS device and
// the string table DLL, and posts the quit message with code 0.
#pragma once

#include <windows.h>

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
