// The device directory: all state of one simulated handheld (registry, file root, kernel
// objects, module defaults, debug log, input stream) lives below it.
//
// Chosen by the environment variable TAGWRIGHT_DEVICE; without it a per-user default under
// $HOME (or /tmp) is used. Created on first use, private to its user (mode 0700): it holds the
// automation sockets that drive its programs. Host-only: device code never calls this.
#pragma once

#include <filesystem>
#include <functional>

namespace hostce {

// The directory of the current simulated device, created if missing (as MakeDeviceDirectory
// does; an existing directory is taken as it is).
std::filesystem::path DeviceDir();

// Creates `dir` if missing (with its missing parents) and makes it private to its user: mode
// 0700 whatever the umask, also for an existing directory. False, with a line on standard
// error, when it cannot.
bool MakeDeviceDirectory(const std::filesystem::path& dir);

// The same, below the device directory ("registry.db", "files", ...).
std::filesystem::path DevicePath(const std::filesystem::path& relative);

// Every host subsystem that caches device state (an open database, a mapped kernel area,
// recorded calls) registers a reset here; ResetHostState runs them all, newest first. Tests
// call it after pointing TAGWRIGHT_DEVICE at a fresh directory.
void RegisterHostReset(const char* name, std::function<void()> reset);
void ResetHostState();

}  // namespace hostce
