// The device support library on the host: pod register, GPIO lines, LEDs, and their host control.
#include "call_record.h"
#include "device/support.h"
#include "hardware.h"
#include "hostce/faults.h"
#include <cvapi.h>

namespace {

// The status an injected fault makes `call` return, if one is armed.
bool Faulted(const char* call, DWORD* result) {
    // An armed fault without an error code becomes 1, because 0 is what the CV calls return on
    // success. When no fault is armed, result is left alone.
    uint32_t error = 0;
    if (!hostce::ShouldFail(call, &error)) return false;
    *result = error ? error : 1;
    return true;
}

}  // namespace

namespace device::support {

void SetPodRegister(uint8_t value) {
    hw::State().With([&](hw::Hardware& hw) { hw.pod_register = value; });
}

uint8_t PodRegister() {
    return hw::State().With([](hw::Hardware& hw) { return hw.pod_register; });
}

GpioLine Gpio(uint32_t line) {
    // A line that does not exist reads as level 0, input.
    if (line >= hw::kGpioLines) return {};
    return hw::State().With([&](hw::Hardware& hw) { return GpioLine{hw.gpio_level[line], hw.gpio_output[line]}; });
}

void DriveModulePower(bool high) {
    hw::State().With([&](hw::Hardware& hw) {
        hw.gpio_level[hw::kModulePowerLine] = high;
        hw.gpio_output[hw::kModulePowerLine] = 1;
        // Applied once level and direction are both set, and under the same lock, so no process
        // sees one without the other.
        hw::ApplyPowerLine(hw);
    });
}

uint32_t LedStatus(uint32_t led) {
    if (led >= hw::kLeds) return 0;
    return hw::State().With([&](hw::Hardware& hw) { return hw.led_status[led]; });
}

void SetFlashRegion(std::optional<uint8_t> region) {
    hw::State().With([&](hw::Hardware& hw) {
        // The flag tells a missing key from a stored region of 0, which the byte alone could not.
        hw.flash_has_region = region.has_value();
        hw.flash_region = region.value_or(0);
    });
}

std::optional<uint8_t> FlashRegion() {
    return hw::State().With([](hw::Hardware& hw) -> std::optional<uint8_t> {
        if (!hw.flash_has_region) return std::nullopt;
        return uint8_t(hw.flash_region);
    });
}

}  // namespace device::support

using namespace device;

DWORD CVGetI2CRegister(BYTE* buffer, DWORD length) {
    // Recorded before the fault check, so that faulted calls appear too, and before the answer is
    // written, so the text shows the bytes as passed in.
    RecordCall("CVGetI2CRegister(" + HexBytes(buffer, length) + ", " + std::to_string(length) + ")");
    DWORD result = 0;
    if (Faulted("CVGetI2CRegister", &result)) return result;
    // The buffer is two address bytes, high then low, followed by one byte for the answer.
    if (!buffer || length != 3) return 1;
    // Only the pod register answers on the bus.
    if (buffer[0] != CV_POD_REGISTER_ADDRESS_HIGH || buffer[1] != CV_POD_REGISTER_ADDRESS_LOW) return 2;
    // Only the third byte is written; the address bytes stay as the caller set them.
    buffer[2] = hw::State().With([](hw::Hardware& hw) { return hw.pod_register; });
    return 0;
}

DWORD CVSetGPIO(DWORD level, DWORD gpio) {
    RecordCall("CVSetGPIO(" + std::to_string(level) + ", " + std::to_string(gpio) + ")");
    DWORD result = 0;
    if (Faulted("CVSetGPIO", &result)) return result;
    if (gpio >= hw::kGpioLines) return 1;
    hw::State().With([&](hw::Hardware& hw) {
        // Any nonzero level is stored as 1, so CVGetGPIO gives back 1 after a call with, say, 5.
        hw.gpio_level[gpio] = level ? 1 : 0;
        // Called for every line, not just the module's, so the power state is brought in step
        // after each change.
        hw::ApplyPowerLine(hw);
    });
    return 0;
}

DWORD CVGetGPIO(DWORD* level, DWORD gpio) {
    RecordCall("CVGetGPIO(" + std::to_string(gpio) + ")");
    DWORD result = 0;
    if (Faulted("CVGetGPIO", &result)) return result;
    // Checked after the fault, so an armed fault decides the status even when the arguments are
    // bad.
    if (!level || gpio >= hw::kGpioLines) return 1;
    *level = hw::State().With([&](hw::Hardware& hw) { return hw.gpio_level[gpio]; });
    return 0;
}

DWORD CVSetGPIODirection(DWORD direction, DWORD gpio) {
    RecordCall("CVSetGPIODirection(" + std::to_string(direction) + ", " + std::to_string(gpio) + ")");
    DWORD result = 0;
    if (Faulted("CVSetGPIODirection", &result)) return result;
    if (gpio >= hw::kGpioLines) return 1;
    hw::State().With([&](hw::Hardware& hw) {
        hw.gpio_output[gpio] = direction ? 1 : 0;
        // A change of direction has the module's power worked out again, just as a change of level
        // does.
        hw::ApplyPowerLine(hw);
    });
    return 0;
}

DWORD CVSetLEDStatusEx(DWORD status, DWORD led) {
    RecordCall("CVSetLEDStatusEx(" + std::to_string(status) + ", " + std::to_string(led) + ")");
    DWORD result = 0;
    if (Faulted("CVSetLEDStatusEx", &result)) return result;
    if (led >= hw::kLeds) return 1;
    // Unlike a GPIO level, the status is stored as given, and LedStatus reports the same number.
    hw::State().With([&](hw::Hardware& hw) { hw.led_status[led] = status; });
    return 0;
}
