// The reader connection: Tagwright's one link to the RFID module.
//
// Contract:
//  - State: the SkyeTek device opened on "COM3:", the reader created on it (WakeModule may
//    replace it), and the tick of the last SleepModule; NULL handles when none. The last-sleep
//    tick is 0 at program start and survives PowerDownModule.
//  - Callers hold the module lock (g_csModule), except the start-up probe, which runs before
//    any other thread exists, and the release at shutdown or after a failed start-up.
//  - PowerUpModule, SleepModule and WakeModule return non-zero on success, 0 on failure; a
//    failure has written its debug line (and PowerUpModule its message box, with no owner, an
//    empty caption, MB_OK | MB_SETFOREGROUND) and undoes nothing: whatever was opened stays
//    open until PowerDownModule.
//  - Between operations the module is left asleep: a wake is followed by a sleep.
//  - SleepModule and WakeModule with no reader open fail without calling the reader library,
//    which is not given a null handle.
#pragma once

#include <windows.h>

#include <skyetek.h>

extern SKYETEK_DEVICE g_hSkyeTekDevice;
extern SKYETEK_READER g_hSkyeTekReader;
extern DWORD g_dwLastSleepTick;

// At program start, before the first power-up: a run that ended without its shutdown (killed,
// crashed) leaves the power line high and the module asleep, where it would refuse the
// power-up's power level. When the line reads high, writes one debug line, drives it low and
// waits the 400 ms settling time, so that the power-up starts from a module that is off.
void EnsureModuleOff(void);
// Opens the device, powers the module, waits 400 ms for it to settle (stepping the progress
// bar 20 times when one is given), creates the reader and sets the power level from ReadPower.
BOOL PowerUpModule(HWND hProgressBar);
// Sends the power level of readPower (10..27 give 50..220; others are clamped to that range)
// to the awake module. On failure shows "ERROR, Out of memory" or "ERROR configuring power
// level of module" and returns 0.
BOOL SetModulePowerLevel(DWORD readPower);
// Puts the module to sleep; the LED goes off and the tick is taken even when the module refuses.
BOOL SleepModule(void);
// Wakes the module once it has slept at least 300 ms, and checks that it is awake.
BOOL WakeModule(void);
// Frees the reader and the device if open, then cuts the module's power.
void PowerDownModule(void);
