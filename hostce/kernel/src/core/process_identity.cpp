// Process identity from /proc.
#include "hostce/process_identity.h"

#include <unistd.h>

#include <mutex>

#include "hostce/append_file.h"

namespace hostce {
namespace {

struct Identity {
    std::mutex mutex;
    std::string name;
};

Identity& Self() {
    static auto* identity = new Identity;
    return *identity;
}

}  // namespace

std::optional<uint64_t> ProcessStartTime(int pid) {
    if (pid <= 0) return std::nullopt;
    std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    // The name field may hold spaces and parentheses: the fields after it follow the last ')'.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // After ") " come field 3 (state) onwards; the start time is field 22.
    size_t pos = close + 2;
    for (int field = 3; field < 22; ++field) {
        pos = stat.find(' ', pos);
        if (pos == std::string::npos) return std::nullopt;
        ++pos;
    }
    // A zombie (or a dying process) still has its entry but has ended.
    if (stat.compare(close + 2, 1, "Z") == 0 || stat.compare(close + 2, 1, "X") == 0) return std::nullopt;
    return std::stoull(stat.substr(pos));
}

bool ProcessLives(int pid, uint64_t start_time) {
    auto now = ProcessStartTime(pid);
    return now && *now == start_time;
}

std::string CurrentProgramName() {
    {
        std::lock_guard<std::mutex> lock(Self().mutex);
        if (!Self().name.empty()) return Self().name;
    }
    return KernelProcessName(int(getpid()));
}

void SetCurrentProgramName(const std::string& name) {
    std::lock_guard<std::mutex> lock(Self().mutex);
    Self().name = name;
}

std::string KernelProcessName(int pid) {
    std::string comm = ReadWholeFile("/proc/" + std::to_string(pid) + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

}  // namespace hostce
