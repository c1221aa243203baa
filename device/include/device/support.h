// Host control of the simulated device support hardware (cvapi.h, pkfuncs.h): the
// pod register, the GPIO lines (line 1 powers the RFID module), the LEDs and the flash
// arguments. Device-wide: every process of one device sees the same state.
#pragma once

#include <cstdint>
#include <optional>

namespace device::support {

// The pod register byte read by CVGetI2CRegister (default 0x6D: pod present, revision 3.1).
void SetPodRegister(uint8_t value);
uint8_t PodRegister();

struct GpioLine {
    uint32_t level = 0;
    uint32_t output = 0;  // direction: 1 output, 0 input
};
GpioLine Gpio(uint32_t line);
// Drives line 1 as an output at `high` from outside, as CVSetGPIO and CVSetGPIODirection would.
void DriveModulePower(bool high);

uint32_t LedStatus(uint32_t led);

// The region byte stored in the flash arguments under the key 'r' (default 1); none: the key
// is not stored and the query fails.
void SetFlashRegion(std::optional<uint8_t> region);
std::optional<uint8_t> FlashRegion();

}  // namespace device::support
