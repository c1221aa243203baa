// The handheld maker's device support library (CVAPI.dll): pod register, GPIO lines, LEDs.
//
// Contract: every call returns 0 on success and a non-zero value on failure. The RFID module
// is powered by GPIO line 1: it is on while that line is an output (direction 1) driven high
// (level 1), and needs a settling time after it comes on before a reader can be created.
// The pod register is read through the I2C bus: a three-byte buffer, bytes 0 and 1 address
// the register (0x20, 0x00), byte 2 receives its value: a pod is installed when bits 7..5 of
// it are 011 (CV_POD_PRESENT_MASK, CV_POD_PRESENT_BITS); bits 4..2 and 1..0 are the pod's
// revision, major and minor. Any thread may call.
#pragma once

#include <windows.h>

#define CV_POD_REGISTER_ADDRESS_HIGH 0x20
#define CV_POD_REGISTER_ADDRESS_LOW 0x00
#define CV_POD_PRESENT_MASK 0xE0
#define CV_POD_PRESENT_BITS 0x60
#define CV_GPIO_MODULE_POWER 1
#define CV_GPIO_OUTPUT 1
#define CV_LED_RFID 4
#define CV_LED_RFID_ACTIVE 4
#define CV_LED_OFF 0

// buffer: [address high, address low, value out]; length must be 3.
EXTERN_C DWORD CVGetI2CRegister(BYTE* buffer, DWORD length);
// Drives GPIO line `gpio` to `level` (0 or 1).
EXTERN_C DWORD CVSetGPIO(DWORD level, DWORD gpio);
// Reads the level (0 or 1) of GPIO line `gpio` into *level.
EXTERN_C DWORD CVGetGPIO(DWORD* level, DWORD gpio);
// Makes GPIO line `gpio` an output (direction 1) or an input (0).
EXTERN_C DWORD CVSetGPIODirection(DWORD direction, DWORD gpio);
// Sets LED `led` to `status` (0 off; 4 on the RFID LED: module active).
EXTERN_C DWORD CVSetLEDStatusEx(DWORD status, DWORD led);
