// The scan trigger thread: one scan per press of the scan button, handed to the test page
// while it is shown.
//
// Contract:
//  - ScanTriggerThread is a thread procedure (the parameter is not used), started once by
//    start-up after the module came up, while g_csModule and the scan locks exist.
//  - It waits on "TagTriggerEvent" (set by TagTrigger) and "KillScanThread" (set at shutdown).
//    A trigger starts one scan, unless the button register still showed the scan button
//    (ScanButton) as held at the last sample: then it samples the register every 25 ms and
//    starts no scan until the register has read something else. Triggers set during a scan
//    are discarded.
//  - A scan is RunScan(NULL, NULL) on this thread, or, while g_hTestPageWindow is set, a sent
//    WM_COMMAND 1303 to the test page, which runs the scan on its own thread; either way the
//    thread goes on only when the scan is over.
//  - On the kill event it unmaps the register, closes both events, writes
//    "ScanThread exiting\r\n" and returns 0. When an event cannot be created or the register
//    cannot be mapped it writes an ERROR line, releases what it got and returns 1 at once.
#pragma once

#include <windows.h>

DWORD WINAPI ScanTriggerThread(LPVOID parameter);
