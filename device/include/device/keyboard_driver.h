// The simulated keyboard driver's hardware buttons.
//
// Pressing button n (0 to 3): the button register (device/buttons.h) shows n while the button
// is held; the driver reads "AppName" (and "CmdLine") of HKEY_CURRENT_USER
// "ControlPanel\\Keybd\\PressRelease\\<n>" and starts that CE path as a separate process
// (CreateProcessW) when the button goes down, and again every kRepeatMs while it stays held,
// as the device's key repeat does; then, once the programs it started have ended (at most 2 s of
// real time: a host process start takes far longer than the device's, and a trigger set after
// the release would count as a new press), the register shows no button. A button without an
// "AppName" (or with an empty one) starts nothing; a program that cannot be started is
// reported and the press goes on.
// Host-only: the emulator and tests call it; device code sees only the register and the
// programs it starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace device::keyboard {

constexpr uint32_t kRepeatMs = 250;

struct StartedProgram {
    std::u16string app_name;
    int pid = 0;       // 0 when it could not be started
    uint32_t error = 0;  // GetLastError of the failed start
};

struct PressResult {
    bool valid_button = false;            // false for n > 3: nothing happened
    std::vector<StartedProgram> started;  // in order
};

// Holds button n for hold_ms of device time (0: a short press, the register shows n until
// the first program has run), then releases it. When wait_for_programs is set, it
// returns only after every program it started has ended.
PressResult PressButton(uint32_t button, uint32_t hold_ms, bool wait_for_programs = true);

}  // namespace device::keyboard
