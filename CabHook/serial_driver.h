// The built-in serial driver of "COM3:", which the hooks switch on for the RFID module. Its
// "Enable" value also carries the hooks' state from one hook to the next.
#pragma once

#include <windows.h>

#define SERIAL_DRIVER_KEY TEXT("Drivers\\BuiltIn\\Serial3")
#define SERIAL_ENABLE_VALUE TEXT("Enable")
#define SERIAL_ALTOPEN_VALUE TEXT("AltOpen")

// "Enable": absent or off before the installation and after a removal; on once installed;
// reinstall (driver on over a previous installation): a removal in between leaves the driver
// on; reboot later (the user answered No): the installation neither reboots nor starts
// Tagwright.
#define SERIAL_ENABLE_OFF 0
#define SERIAL_ENABLE_ON 1
#define SERIAL_ENABLE_REINSTALL 2
#define SERIAL_ENABLE_REBOOT_LATER 3
