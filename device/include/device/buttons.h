// Host control of the button register: the 32-bit word at physical address 0x804210EC that the
// keyboard driver sets while a hardware button is held, reached by device code through
// MmMapIoSpace (ceddk.h).
//
// The register is device-wide: it lives in the file "hw-button-register" of the device
// directory, and every mapping (in any process) points into that file, so a read through a
// mapped pointer sees a press made by any process at once. It holds the held button's number
// (0 to 3), or kNoButtonHeld. Faults: hostce::InjectFault("MmMapIoSpace") makes a mapping fail.
// Mappings are per process; those left open are dropped by hostce::ResetHostState.
// Thread-safe.
#pragma once

#include <cstdint>

namespace device::buttons {

constexpr uint32_t kButtonRegisterAddress = 0x804210EC;
constexpr uint32_t kNoButtonHeld = 0xFFFFFFFF;

// The keyboard driver's side: a button goes down and stays down until released.
void HoldButton(uint32_t button);
void ReleaseButton();
uint32_t ButtonRegister();

// Mappings of the register made by this process and not yet unmapped.
int MappedButtonRegisters();

}  // namespace device::buttons
