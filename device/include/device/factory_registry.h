// The simulated handheld's factory registry: what the keyboard driver, the shell and the GPS
// settings hold on a device fresh from the factory.
//
// ApplyFactoryImage writes the image into the current device's registry the first time it is
// called for that device, and does nothing on every later call, in any process: a marker key
// HKLM "HostSimulation\\FactoryImage", created atomically, tells that the image is in place, so
// values changed afterwards are never overwritten. Host-only.
//
// The image: HKCU "ControlPanel\\Keybd\\PressRelease" and, for the four buttons 0 to 3,
// "...\\PressRelease\\<n>" and (buttons 0, 1 and 3) "...\\PressHold\\<n>" with "ScanCode",
// "AppName", "CmdLine" and "HoldUpEventName" where the button has them (some REG_EXPAND_SZ);
// HKLM "Software\\Microsoft\\Shell\\Keys\\40C1".."40C4" with "default", "Name", "Icon",
// "ResetCmd", "Flags" (REG_DWORD) and "ResetFlags"; HKLM "ControlPanel\\GPS Settings" with
// "DisplayFormat" = 1; the built-in driver keys HKLM "Drivers\\BuiltIn\\Serial3" (the RFID
// pod's port, without "Enable": off) and "Drivers\\BuiltIn\\NAND_OS"; HKLM "Init" with
// "Launch50" = "\\Windows\\REVozo.exe", the maker's home screen, started at every boot.
#pragma once

namespace device {

// True when the image is in place (written now or before); false when the registry failed.
bool ApplyFactoryImage();

}  // namespace device
