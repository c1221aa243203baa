// The device's record of program runs, and where started programs write their output.
//
// - Every device program (hostce_winmain's main) appends a line to the device's program
//   record when it starts (pid, process start time, name, command line) and one when WinMain
//   returns (pid, exit code). A program that never wrote its end line is "running" while its
//   process lives (pid and start time both match) and "died" once it is gone.
// - CE programs have no console: SetChildOutput makes the processes that CreateProcessW starts
//   from this process read nothing and append their standard output and error to `path`
//   (tools use the device's "console.log"), so that a caller reading the tool's output is not
//   held open by a program that runs on. Without it, children inherit the caller's streams.
// Thread-safe. Host-only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hostce {

enum class RunState { Running, Ended, Died };

struct ProgramRun {
    int pid = 0;
    uint64_t start_time = 0;  // the process's start time in clock ticks since boot (/proc)
    std::string name;         // file name of the program, e.g. "Tagwright"
    std::string command_line;
    RunState state = RunState::Running;
    std::optional<uint32_t> exit_code;  // set when Ended
};

// Every run of the current device, oldest first.
std::vector<ProgramRun> ProgramRuns();
std::filesystem::path ProgramRecordPath();

// Called by the process entry; device programs do not call these themselves.
void RecordProgramStart(const std::string& name, const std::string& command_line);
void RecordProgramEnd(uint32_t exit_code);

// Output of the programs this process starts from now on (empty path: inherit again).
void SetChildOutput(const std::filesystem::path& path);

}  // namespace hostce
