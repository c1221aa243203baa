// The scan button page (template 1200), the sheet's first tab: which hardware button scans,
// and the beep and picture after a scan with and without a tag.
//
// Contract: user-interface thread only. Every change is stored at once (settings record and
// registry); a new button is mapped at once through ChangeScanButton.
#pragma once

#include <windows.h>

BOOL CALLBACK ScanButtonPageProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
