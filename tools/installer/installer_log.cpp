// The installer's step record in the device directory.
#include "installer_log.h"

#include <sstream>

#include "hostce/append_file.h"
#include "hostce/device_dir.h"

namespace installer {
namespace {

// Appends steps to a newline-separated file and splits it back into lines; both functions share
// one path helper.
std::filesystem::path LogPath() { return hostce::DevicePath("installer.log"); }

}  // namespace

void LogStep(const std::string& line) { hostce::AppendToFile(LogPath(), line + "\n"); }

std::vector<std::string> LoggedSteps() {
    std::vector<std::string> lines;
    std::istringstream in(hostce::ReadWholeFile(LogPath()));
    // getline drops the newlines, and the final one yields no empty extra step.
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace installer
