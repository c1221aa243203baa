// Telling processes of the device apart: a pid is only the same process while its start time
// (clock ticks since boot, from /proc) is the same, since pids are reused. Host-only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hostce {

// The start time of a live process, or nullopt when there is no such process.
std::optional<uint64_t> ProcessStartTime(int pid);
// Whether the process that had this pid and start time still runs.
bool ProcessLives(int pid, uint64_t start_time);

// The calling process's program name: the one recorded at its start (program records), else
// the kernel's name of the process.
std::string CurrentProgramName();
void SetCurrentProgramName(const std::string& name);

// Another process's program name as the kernel knows it (empty when gone).
std::string KernelProcessName(int pid);

}  // namespace hostce
