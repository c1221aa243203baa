// The scan time page (template 1400), the sheet's third tab: how long a scan searches for a
// tag, and the module's read power.
//
// Contract: user-interface thread only. A new scan time is stored and used from the next
// scan. A new read power is stored and sent to the module at once, under the module lock
// (g_csModule, which must exist): wake, power level, sleep, each failure in a message box
// shown with the lock held. While a scan on another thread holds the lock, the page waits for
// it; a read power picked while this thread is inside a scan or a read power change (through
// the message loop of its box) is not taken, and the list shows the stored value again.
#pragma once

#include <windows.h>

#define SCAN_TIME_CHOICES 23
#define READ_POWER_CHOICES 18

// The values offered, in list order: scan times in tenths of a second, read power levels.
extern const BYTE c_scanTimeChoices[SCAN_TIME_CHOICES];
extern const BYTE c_readPowerChoices[READ_POWER_CHOICES];

BOOL CALLBACK ScanTimePageProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
