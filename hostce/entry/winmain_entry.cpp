// The process entry of a device program on the host: main() calls the program's WinMain.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include <windows.h>

#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/process.h"
#include "hostce/program_record.h"
#include "hostce/remote_automation.h"
#include "hostce/utf.h"

namespace {

constexpr int kShowNormal = 1;  // SW_SHOWNORMAL

// TAGWRIGHT_FAULTS="Call[:error][,Call[:error]...]": each call fails always.
void ArmFaultsFromEnvironment() {
    const char* list = std::getenv("TAGWRIGHT_FAULTS");
    if (!list) return;
    std::string_view rest(list);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        size_t colon = item.find(':');
        std::string name(item.substr(0, colon));
        uint32_t error = colon == std::string_view::npos
                             ? 0
                             : uint32_t(std::strtoul(std::string(item.substr(colon + 1)).c_str(), nullptr, 0));
        if (!name.empty()) hostce::InjectFault(name, error, hostce::kFailAlways);
    }
}

// A program ends with its handheld: once the device directory is removed (or moved away) the
// program ends at once, wherever it waits (a message box, a modal loop), touching nothing that
// would make the directory again. The watch is on the parent folder: a directory that holds
// open files (the kernel area, the registry) reports its own removal only once they close.
void EndWithTheDevice() {
    std::filesystem::path device = hostce::DeviceDir();
    int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0) return;
    constexpr uint32_t kGone = IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (inotify_add_watch(watch, device.parent_path().c_str(), kGone) < 0) {
        close(watch);
        return;
    }
    std::thread([watch, device] {
        alignas(inotify_event) char events[sizeof(inotify_event) + NAME_MAX + 1];
        for (;;) {
            ssize_t n = read(watch, events, sizeof events);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            // Something left the parent folder: the program ends if it was the device.
            std::error_code ec;
            if (!std::filesystem::exists(device, ec) && !ec) std::_Exit(0);
        }
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    hostce::SetInProcessRecords(false);  // no test reads them here
    hostce::automation::ServeWithWindows();
    ArmFaultsFromEnvironment();
    EndWithTheDevice();
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i];
    }
    std::u16string command_line = hostce::ToUtf16(joined);
    hostce::RecordProgramStart(argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string(), joined);
    int result = WinMain(hostce::kMainModule, NULL, command_line.data(), kShowNormal);
    hostce::RecordProgramEnd(uint32_t(result));
    return result;
}
