// The test page (template 1300), the sheet's second tab: its Scan button runs one scan whose
// record, or what went wrong, appears in the page's read-only result box instead of being
// typed. While the page is shown it is the test page window, through which the scan trigger
// thread sends the hardware button's scans here.
//
// Contract: user-interface thread only. The test page window is the page from the position
// change that shows it, or from any repaint, until a position change without SWP_SHOWWINDOW
// or the page's destruction; NULL otherwise. WM_COMMAND IDC_TEST_SCAN (lParam 0) may be sent
// from another thread; it returns when the scan is over. A Scan that arrives while the
// user-interface thread is inside a scan or a read power change (through the message loop of
// its box) does nothing.
#pragma once

#include <windows.h>

BOOL CALLBACK TestPageProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
