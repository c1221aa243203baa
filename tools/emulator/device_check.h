// Which device directory a command works on, and whether a handheld is there: every command
// but init refuses a directory that is not a handheld, before any platform call could create
// one (the platform makes a missing device directory on first use).
#pragma once

#include <filesystem>
#include <string>

namespace emulator {

// The device directory the command names: --device, else TAGWRIGHT_DEVICE, else the default.
// Not created by asking.
std::filesystem::path ChosenDeviceDir();

// The file init leaves in a handheld's directory.
constexpr char kHandheldMarker[] = "emulator-device";

// Whether init made a handheld in `dir`.
bool IsHandheld(const std::filesystem::path& dir);
// What the platform or the emulator leave in a device directory (a handheld, or the state a
// program or test left without init).
bool LooksLikeDevice(const std::filesystem::path& dir);

// UsageError for a path that cannot be a device directory (empty, a file); CommandError for a
// directory this user cannot use (another user's, no permission).
void CheckUsableDirectory(const std::filesystem::path& dir);

// CheckUsableDirectory, then CommandError "no handheld at DIR (run init)" unless one is there.
void RequireHandheld();

}  // namespace emulator
