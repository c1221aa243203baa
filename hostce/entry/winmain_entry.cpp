// The process entry of a device program on the host: main() calls the program's WinMain.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <windows.h>

#include "hostce/faults.h"
#include "hostce/process.h"
#include "hostce/program_record.h"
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

}  // namespace

int main(int argc, char** argv) {
    hostce::SetInProcessRecords(false);  // no test reads them here
    ArmFaultsFromEnvironment();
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
