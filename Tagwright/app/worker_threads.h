// The two worker threads (scan trigger, power watch): started by start-up, stopped at shutdown.
//
// Contract:
//  - StartScanTriggerThread and StartPowerWatchThread create the thread and keep its handle; a
//    thread that could not be created is not reported and not waited for.
//  - StopWorkerThreads, on the user-interface thread, sets "KillScanThread" and
//    "RFID_KillPowerWatchThread", sleeps 2 ms and then waits until both threads have ended,
//    handling messages that other threads send to this one meanwhile (the scan trigger thread
//    sends the test page its Scan command and waits for it). A worker inside a module
//    operation finishes it first, message boxes included. Both kill events stay open until
//    the threads have ended, so that a kill set before a worker opened its event is not lost.
//    Afterwards no worker uses the module, the lock or the program state, except a worker
//    whose kill event could not be created or set: it is not waited for (it would never end).
#pragma once

#include <windows.h>

void StartScanTriggerThread(void);
void StartPowerWatchThread(void);
void StopWorkerThreads(void);
