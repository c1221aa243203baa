// The device directory's checks before a command touches it.
#include "device_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli.h"

namespace fs = std::filesystem;

namespace emulator {

namespace {

// Picks the device directory from TAGWRIGHT_DEVICE, then HOME, then /tmp, and inspects it with
// plain file calls that change nothing. RequireHandheld joins the steps: choose the directory,
// throw if this user cannot use it, then demand the marker file. LooksLikeDevice is the looser
// test, for which one of these names is enough.
constexpr const char* kDeviceFiles[] = {kHandheldMarker, "registry.db", "kernel.area", "files", "debug.log"};

}  // namespace

fs::path ChosenDeviceDir() {
    // An empty variable counts as unset. A relative path is made absolute, so a later change of
    // working directory cannot move the device.
    if (const char* env = std::getenv("TAGWRIGHT_DEVICE"); env && *env) return fs::absolute(env);
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".tagwright" / "device";
    return fs::path("/tmp") / ("tagwright-device-" + std::to_string(getuid()));
}

bool IsHandheld(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(dir / kHandheldMarker, ec);
}

bool LooksLikeDevice(const fs::path& dir) {
    std::error_code ec;
    for (const char* name : kDeviceFiles)
        if (fs::exists(dir / name, ec)) return true;
    return false;
}

void CheckUsableDirectory(const fs::path& dir) {
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) {
        // A missing directory passes, since init may create it; RequireHandheld still refuses it
        // because it holds no marker.
        if (errno == ENOENT) return;
        if (errno == ENOTDIR) throw UsageError(dir.string() + " is not a directory");
        throw CommandError("cannot use " + dir.string() + ": permission denied");
    }
    if (!S_ISDIR(st.st_mode)) throw UsageError(dir.string() + " is not a directory");
    // The directory holds the sockets that drive its programs: it is private to one user.
    if (st.st_uid != geteuid()) throw CommandError(dir.string() + " belongs to another user");
    if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0)
        throw CommandError("cannot use " + dir.string() + ": permission denied");
}

void RequireHandheld() {
    fs::path dir = ChosenDeviceDir();
    CheckUsableDirectory(dir);
    if (!IsHandheld(dir)) throw CommandError("no handheld at " + dir.string() + " (run init)");
}

}  // namespace emulator
