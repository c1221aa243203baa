// The module probe: the start-up check of the RFID pod and the region's frequency plan.
//
// Contract:
//  - ProbeModule runs once, on the loader thread, before any other thread uses the module. It
//    creates the module lock (CreateModuleLock) first, whatever follows, and never takes it;
//    ReleaseHardware deletes it.
//  - On success: g_bRegionCode is 1..3, g_szPodRevision, g_szFirmwareVersion and
//    g_szHardwareVersion are filled (each at most 31 characters, always terminated; a longer
//    version text keeps its first 31 characters), the scan button is mapped, the module is
//    powered, holds the region's parameters as its stored defaults and is asleep, and
//    g_dwGpsDisplayFormat holds the GPS settings' "DisplayFormat" when it could be read.
//  - On failure (result 0) the probe has shown its message box or written its debug line; the
//    scan button mapping and the module's power stay as far as the probe got.
//  - Message boxes have no owner, an empty caption, MB_OK | MB_SETFOREGROUND.
#pragma once

#include <windows.h>

// The region code from the device's flash arguments, 1..3; 0 when it is not set, above 3, or
// cannot be read (the last with a debug line).
BYTE ReadRegionCode(void);

// Makes the awake module hold `value` in system parameter `number` (reported with 1 or 4
// bytes; of a 1-byte parameter only the low byte counts), storing it as the module's default
// when it differs. Non-zero when the module holds it, 0 on failure.
BOOL EnsureModuleParameter(DWORD number, DWORD value);

// The whole start-up probe; hProgressBar is stepped while the module powers up. The power-up
// starts from a module that is off (EnsureModuleOff), also after a run that was killed.
BOOL ProbeModule(HWND hProgressBar);
