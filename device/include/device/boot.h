// The handheld's boot and reset.
//
// A reset ends every program of the device at once: each running program (hostce/program_record.h)
// is killed, as a reset stops the processor, so none runs a line further or cleans up. Then the
// device boots: no button held, every GPIO line a low input (the RFID module unpowered), the
// LEDs off, no hold of the unattended mode, and no kernel object of an ended program left
// (host tools' objects, such as the emulator's listener's, stay); the built-in serial driver
// comes up when HKLM "Drivers\\BuiltIn\\Serial3" "Enable" is a non-zero DWORD, and "COM3:"
// exists from then until the next boot (a device directory that never booted has it up). Then
// the boot starts, each as its own process with its output in the device's console.log, the
// programs named by HKLM "Init" "Launch<n>" (CE paths, in ascending n) and the shortcuts of the
// start-up folder "\\Windows\\StartUp" (in name order; a shortcut is "<count>#" and the target,
// quoted or not, with any arguments after it). A program that cannot be started is recorded and
// the boot goes on. The last boot's record is device-wide.
// Host-only: device code sees only the reset it requests and the state a boot leaves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace device::boot {

constexpr const char16_t* kStartUpFolder = u"\\Windows\\StartUp";

struct StartedProgram {
    std::u16string path;
    int pid = 0;         // 0 when it could not be started
    uint32_t error = 0;  // GetLastError of the failed start
};

struct BootRecord {
    uint32_t boots = 0;  // boots since the device directory was made
    bool serial_driver_up = true;
    std::vector<StartedProgram> started;  // in order
};

// Boots the device as described above; its record.
BootRecord Boot();
// Ends every program of the device but the calling process, then boots; the pids it ended.
BootRecord Reset(std::vector<int>* ended = nullptr);
// Makes this process's reset requests (SetSystemPowerState with POWER_STATE_RESET) reset the
// device and then end this process as a reset ends every program: the call never returns.
void ResetOnRequest();

BootRecord LastBoot();
// Whether "COM3:" exists: its driver came up at the last boot.
bool SerialDriverUp();

// A shortcut file's target: "<count>#" and the path, quoted or not, with any arguments after
// it (the count is not checked). False when the content is no shortcut.
struct ProgramToStart {
    std::u16string path;          // CE path
    std::u16string command_line;  // empty for none
};
bool ParseShortcut(const std::string& content, ProgramToStart* program);

}  // namespace device::boot
