// The device support library: the pod register, the GPIO lines (line 1 powers the RFID module)
// and the LEDs, in the handheld's section.
#include <windows.h>
#include "handheld_state.h"
#include <cvapi.h>

using handheld::State;

extern "C" {

DWORD CE_CVGetI2CRegister(BYTE* buffer, DWORD length) {
    if (!buffer || length != 3) return 1;
    // Only the pod register answers on the bus.
    if (buffer[0] != CV_POD_REGISTER_ADDRESS_HIGH || buffer[1] != CV_POD_REGISTER_ADDRESS_LOW) return 2;
    buffer[2] = handheld::With([](State& s) { return s.pod_register; });
    return 0;
}

DWORD CE_CVSetGPIO(DWORD level, DWORD gpio) {
    if (gpio >= handheld::kGpioLines) return 1;
    return handheld::With([&](State& s) {
        s.gpio_level[gpio] = level ? 1 : 0;
        handheld::ApplyPowerLine(&s);
        return DWORD(0);
    });
}

DWORD CE_CVGetGPIO(DWORD* level, DWORD gpio) {
    if (!level || gpio >= handheld::kGpioLines) return 1;
    *level = handheld::With([&](State& s) { return s.gpio_level[gpio]; });
    return 0;
}

DWORD CE_CVSetGPIODirection(DWORD direction, DWORD gpio) {
    if (gpio >= handheld::kGpioLines) return 1;
    return handheld::With([&](State& s) {
        s.gpio_output[gpio] = direction ? 1 : 0;
        handheld::ApplyPowerLine(&s);
        return DWORD(0);
    });
}

DWORD CE_CVSetLEDStatusEx(DWORD status, DWORD led) {
    if (led >= handheld::kLeds) return 1;
    return handheld::With([&](State& s) { return s.led_status[led] = status, DWORD(0); });
}

}  // extern "C"
