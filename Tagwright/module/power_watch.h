// The power watch: keeps the RFID module powered down while the device is suspended.
//
// Contract:
//  - PowerWatchThread is a thread procedure, started once the module is up (the parameter is
//    ignored; exit code 0 on every path). It creates the named event
//    "RFID_KillPowerWatchThread" and ends when that event is set, or when its set-up or its
//    recovery after a bad message fails, each with its debug line.
//  - While PowerDownInSuspend is on (read afresh for every message), an unattended transition
//    powers the module down, sets g_bSuspended and gives the unattended mode back; the next on
//    transition takes the unattended mode again and powers the module up, asleep, clearing
//    g_bSuspended whatever the power-up gave. Both run holding the module lock (g_csModule),
//    which must exist for the thread's whole life. With the setting off, messages are ignored.
//  - g_bUnattended is written here without a lock, as by start-up and shutdown.
#pragma once

#include <windows.h>

DWORD WINAPI PowerWatchThread(LPVOID lpParameter);
