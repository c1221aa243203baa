// The program-wide locks, each created and deleted here, side by side.
//
// Contract:
//  - The module lock (g_csModule) serialises every operation on the RFID module. The probe
//    creates it as its first step, before any other thread exists; ReleaseHardware deletes it
//    once no thread uses the module any more (after a failed start, or at shutdown after the
//    worker threads have ended).
//  - The scan locks: the output lock (g_csOutput) guards the assembly and delivery of a record,
//    the GPS lock (g_csGps) the GPS device handle while it is used, opened or closed. Start-up
//    creates them before the splash dialog; they are deleted after a failed start, or at
//    shutdown once the GPS device is closed (closing takes the GPS lock).
//  - Each lock is created once before its first use and deleted once after its last;
//    DeleteModuleLock does nothing when the module lock was never created (start-up ended
//    before the probe ran).
//  - A scan and a read power change hold the module lock through EnterModuleOperation and
//    LeaveModuleOperation, which mark the holding thread. A critical section lets its owner in
//    again, and the message boxes shown under the lock run a message loop: a scan or a read
//    power change reached through that loop asks InModuleOperation first and does nothing
//    while its own thread is inside one.
#pragma once

#include <windows.h>

extern CRITICAL_SECTION g_csModule;
extern CRITICAL_SECTION g_csOutput;
extern CRITICAL_SECTION g_csGps;

void CreateModuleLock(void);
void DeleteModuleLock(void);

void EnterModuleOperation(void);
void LeaveModuleOperation(void);
// TRUE on the thread that holds the module lock for a scan or a read power change.
BOOL InModuleOperation(void);

void InitScanLocks(void);
void DeleteScanLocks(void);
