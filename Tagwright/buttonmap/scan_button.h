// The scan button mapping: takes one of the four hardware buttons (0 to 3) over in the keyboard
// driver's and the shell's registry keys, so that pressing it starts "\\Windows\\TagTrigger.exe",
// and gives it back from a backup.
//
// While a mapping is in force, HKCU "ControlPanel\\Keybd\\PressRelease" holds "CurrentScanKey"
// (the mapped button) and HKCU "ControlPanel\\Keybd\\RestoreScan" holds the button's former
// values; with neither, no button is mapped. Every failure is a debug line and the sequence goes
// on; nothing is reported to the caller. No lock is taken: the callers (the loader thread during
// start-up, later the user-interface thread) never run these at the same time.
#pragma once

#include <windows.h>

// Makes newScanButton the mapped button, giving back the one mapped before; does nothing when
// newScanButton is mapped already, and only prints a debug line when it is above 3.
void ChangeScanButton(DWORD newScanButton);

// Backs up and maps button (0 to 3, not checked). Called by ChangeScanButton only.
void AssignScanButton(DWORD button);

// Gives back the button that "CurrentScanKey" names, then removes the backup key; without a
// recorded mapping it only removes the backup key.
void RestoreScanButton(void);
