// The device directory: all state of one simulated handheld (registry, file root, kernel
// objects, module defaults, debug log, input stream) lives below it.
//
// Chosen by the environment variable TAGWRIGHT_DEVICE; without it a per-user default under
// $HOME (or /tmp) is used. Created on first use. Host-only: device code never calls this.
#pragma once

#include <filesystem>
#include <functional>

namespace hostce {

// The directory of the current simulated device, created if missing.
std::filesystem::path DeviceDir();

// The same, below the device directory ("registry.db", "files", ...).
std::filesystem::path DevicePath(const std::filesystem::path& relative);

// Every host subsystem that caches device state (an open database, a mapped kernel area,
// recorded calls) registers a reset here; ResetHostState runs them all, newest first. Tests
// call it after pointing TAGWRIGHT_DEVICE at a fresh directory.
void RegisterHostReset(const char* name, std::function<void()> reset);
void ResetHostState();

}  // namespace hostce
