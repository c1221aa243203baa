// Where the simulated device keeps its state, and the reset of cached host state.
#include "hostce/device_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace hostce {
namespace {

std::filesystem::path DefaultDeviceDir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".tagwright" / "device";
    return std::filesystem::path("/tmp") / ("tagwright-device-" + std::to_string(getuid()));
}

struct ResetEntry {
    std::string name;
    std::function<void()> reset;
};

std::mutex& ResetMutex() {
    static std::mutex m;
    return m;
}

std::vector<ResetEntry>& Resets() {
    static std::vector<ResetEntry> resets;
    return resets;
}

}  // namespace

std::filesystem::path DeviceDir() {
    const char* env = std::getenv("TAGWRIGHT_DEVICE");
    std::filesystem::path dir = (env && *env) ? std::filesystem::path(env) : DefaultDeviceDir();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) MakeDeviceDirectory(dir);
    return dir;
}

bool MakeDeviceDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
    // Made 0700 from the start, so that it is never reachable by others, not even briefly;
    // chmod also tightens an existing directory and undoes a umask that took owner bits.
    if (!ec && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) ec.assign(errno, std::generic_category());
    if (!ec && ::chmod(dir.c_str(), 0700) != 0) ec.assign(errno, std::generic_category());
    if (ec) std::fprintf(stderr, "hostce: cannot make the device directory %s: %s\n", dir.c_str(), ec.message().c_str());
    return !ec;
}

std::filesystem::path DevicePath(const std::filesystem::path& relative) { return DeviceDir() / relative; }

void RegisterHostReset(const char* name, std::function<void()> reset) {
    std::lock_guard<std::mutex> lock(ResetMutex());
    for (auto& entry : Resets()) {
        if (entry.name == name) {
            entry.reset = std::move(reset);
            return;
        }
    }
    Resets().push_back({name, std::move(reset)});
}

void ResetHostState() {
    std::vector<ResetEntry> copy;
    {
        std::lock_guard<std::mutex> lock(ResetMutex());
        copy = Resets();
    }
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) it->reset();
}

}  // namespace hostce
