// The handheld's reset and boot: programs ended, hardware and kernel as a cold boot leaves
// them, the serial driver's switch read, the start-up programs started.
#include "device/boot.h"

#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <pm.h>
#include <windows.h>

#include "device/buttons.h"
#include "device/shared_state.h"
#include "hardware.h"
#include "hostce/device_dir.h"
#include "hostce/kernel.h"
#include "hostce/power_manager.h"
#include "hostce/process_identity.h"
#include "hostce/program_record.h"
#include "hostce/registry_tools.h"
#include "startup_programs.h"

namespace device::boot {
namespace {

// Boot reads the serial switch, puts the hardware into its cold state with that answer, counts the
// boot, and only then starts the programs, so that they find the lines, LEDs and port already
// reset. Reset does the same after killing the other running programs. What was started is stored
// in a device-wide state, from which LastBoot rebuilds the list, in this process or another one of
// the device.
constexpr uint32_t kMaxRecordedPrograms = 16;
constexpr auto kEndLimit = std::chrono::seconds(10);  // a killed process is gone in far less

// The path is a fixed array because shared state must be trivially copyable and free of pointers,
// which rules out a string.
struct RecordedProgram {
    char16_t path[MAX_PATH];
    int32_t pid;
    uint32_t error;
};

// At most the first started_count entries of started belong to the latest boot; entries beyond
// that may be left from an earlier one.
struct BootState {
    uint32_t boots = 0;
    uint32_t started_count = 0;
    RecordedProgram started[kMaxRecordedPrograms] = {};
};

SharedState<BootState>& State() {
    static SharedState<BootState> state("boot");
    return state;
}

// Kills every running program but this process and waits until all are gone.
std::vector<int> EndPrograms() {
    std::vector<hostce::ProgramRun> killed;
    for (const auto& run : hostce::ProgramRuns()) {
        // This process must be spared: it still has to run the boot that follows.
        if (run.state != hostce::RunState::Running || run.pid == int(getpid())) continue;
        if (kill(run.pid, SIGKILL) == 0) killed.push_back(run);
    }
    // One deadline covers all the killed programs together, since they were all signalled before
    // the first wait.
    auto deadline = std::chrono::steady_clock::now() + kEndLimit;
    std::vector<int> ended;
    for (const auto& run : killed) {
        // The start time goes with the pid because the system may give an ended program's pid to a
        // new process, which would otherwise be waited for.
        while (hostce::ProcessLives(run.pid, run.start_time) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ended.push_back(run.pid);
    }
    return ended;
}

// The switch counts as off when the key or the value is missing, or when the value is not a
// four-byte REG_DWORD.
bool SerialSwitchOn() {
    auto key = hostce::registry::Snapshot(HKEY_LOCAL_MACHINE, "Drivers\\BuiltIn\\Serial3");
    if (!key) return false;
    for (const auto& value : key->front().values) {
        // The length is checked as well because strncasecmp compares just six characters and would
        // accept a longer name such as "EnableX".
        if (value.name.size() != 6 || strncasecmp(value.name.c_str(), "Enable", 6) != 0) continue;
        if (value.type != REG_DWORD || value.data.size() != 4) return false;
        // Any set bit means on, whatever the byte order: 256, stored as 00 01 00 00, is on too.
        return (value.data[0] | value.data[1] | value.data[2] | value.data[3]) != 0;
    }
    return false;
}

void ColdHardware(bool serial_driver_up) {
    buttons::ReleaseButton();
    // All changes are made under one lock, so no other process sees a half-reset device.
    hw::State().With([&](hw::Hardware& hw) {
        for (uint32_t line = 0; line < hw::kGpioLines; ++line) {
            hw.gpio_level[line] = 0;
            hw.gpio_output[line] = 0;
        }
        for (auto& led : hw.led_status) led = 0;
        // Comes after the loop over the lines, so that the module's power is worked out from the
        // cleared levels and directions.
        hw::ApplyPowerLine(hw);
        hw.serial_driver_up = serial_driver_up;
        // Whoever held the serial port before the boot no longer counts as its holder.
        hw.port_holder_pid = 0;
        hw.port_holder_start = 0;
    });
    hostce::power::ClearUnattendedMode();
    // Objects of the ended programs go now rather than at the next creation.
    hostce::kernel::LiveObjectCount();
}

StartedProgram Start(const ProgramToStart& program) {
    PROCESS_INFORMATION pi{};
    LPCWSTR command_line = program.command_line.empty() ? nullptr : program.command_line.c_str();
    if (!CreateProcessW(program.path.c_str(), command_line, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi))
        return StartedProgram{program.path, 0, GetLastError()};
    // Closing the handles does not end the program; the boot neither waits for it nor keeps track
    // of it beyond its pid.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return StartedProgram{program.path, int(pi.dwProcessId), 0};
}

// Replaces the previous boot's list. Programs past the sixteenth were started but are not
// recorded: of 20, the first 16 are kept.
void Record(const BootRecord& record) {
    State().With([&](BootState& s) {
        s.boots = record.boots;
        s.started_count = 0;
        for (const auto& program : record.started) {
            if (s.started_count == kMaxRecordedPrograms) break;
            RecordedProgram& r = s.started[s.started_count++];
            // Zeroing the entry first removes the tail of a longer path from an earlier boot and
            // supplies the terminator.
            r = RecordedProgram{};
            // Stops one short of MAX_PATH, so a longer path is cut and the last element stays
            // zero; LastBoot reads the array up to that zero.
            for (size_t i = 0; i < program.path.size() && i + 1 < MAX_PATH; ++i) r.path[i] = program.path[i];
            r.pid = program.pid;
            r.error = program.error;
        }
    });
}

}  // namespace

BootRecord Boot() {
    BootRecord record;
    record.serial_driver_up = SerialSwitchOn();
    ColdHardware(record.serial_driver_up);
    // Incremented and read under one lock, so each boot gets its own number.
    record.boots = State().With([](BootState& s) { return ++s.boots; });
    // Programs have no console: their output goes to the device's log of it.
    hostce::SetChildOutput(hostce::DevicePath("console.log"));
    for (const auto& program : StartupPrograms()) record.started.push_back(Start(program));
    Record(record);
    return record;
}

BootRecord Reset(std::vector<int>* ended) {
    std::vector<int> killed = EndPrograms();
    // Filled in before the boot, with the pids that were killed; a null pointer means the caller
    // does not want them.
    if (ended) *ended = killed;
    return Boot();
}

void ResetOnRequest() {
    hostce::power::SetResetProcedure([] {
        // Reset spares the calling process, so it has to kill itself afterwards; in the other
        // order nothing would be booted.
        Reset();
        kill(getpid(), SIGKILL);
        // Keeps the procedure from returning to its caller before the signal takes effect.
        for (;;) pause();
    });
}

BootRecord LastBoot() {
    BootRecord record;
    State().With([&](BootState& s) {
        record.boots = s.boots;
        // The count comes from a shared file, so it is checked against the array's size as well.
        for (uint32_t i = 0; i < s.started_count && i < kMaxRecordedPrograms; ++i)
            record.started.push_back(StartedProgram{s.started[i].path, s.started[i].pid, s.started[i].error});
    });
    // This is the driver's present state, not a value kept with the boot's record.
    record.serial_driver_up = SerialDriverUp();
    return record;
}

bool SerialDriverUp() {
    return hw::State().With([](hw::Hardware& hw) { return hw.serial_driver_up != 0; });
}

}  // namespace device::boot
