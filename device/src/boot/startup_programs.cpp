// Which programs a boot starts, from the registry's launch list and the start-up folder.
#include "startup_programs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include <windows.h>

#include "device/boot.h"
#include "hostce/append_file.h"
#include "hostce/ce_paths.h"
#include "hostce/registry_tools.h"
#include "hostce/utf.h"

namespace device::boot {
namespace {

// "Launch<n>" REG_SZ values of HKLM "Init", by n.
std::vector<ProgramToStart> LaunchList() {
    // Keyed by number, so the list comes out in numeric order: Launch2 before Launch10, which
    // sorting by name would reverse.
    std::map<unsigned long, ProgramToStart> launches;
    auto init = hostce::registry::Snapshot(HKEY_LOCAL_MACHINE, "Init");
    if (!init) return {};
    for (const auto& value : init->front().values) {
        std::string name = value.name;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // The size limit leaves one to six digits after the six-letter prefix, so stoul below can
        // neither overflow nor fail on an empty text.
        bool numbered = name.size() > 6 && name.size() <= 12 && name.find_first_not_of("0123456789", 6) == std::string::npos;
        if (value.type != REG_SZ || name.rfind("launch", 0) != 0 || !numbered) continue;
        // Names with the same number, such as Launch5 and Launch05, share one entry, and the one
        // read later replaces the other.
        launches[std::stoul(name.substr(6))] = ProgramToStart{hostce::registry::StringData(value.data), u""};
    }
    std::vector<ProgramToStart> list;
    for (auto& [n, program] : launches) list.push_back(program);
    return list;
}

std::vector<ProgramToStart> StartUpFolder() {
    std::vector<ProgramToStart> list;
    auto folder = hostce::CePathToHost(kStartUpFolder);
    std::error_code ec;
    if (!folder || !std::filesystem::is_directory(*folder, ec)) return list;
    std::vector<std::filesystem::path> files;
    // With the error code passed in, a folder that cannot be opened gives an empty loop instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(*folder, ec))
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    // Directory order is unspecified; sorting by path makes the start order the same at every
    // boot.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        ProgramToStart program;
        // A file that does not parse as a shortcut is skipped without stopping the rest.
        if (ParseShortcut(hostce::ReadWholeFile(file), &program)) list.push_back(program);
    }
    return list;
}

std::u16string Trimmed(const std::string& text) {
    // Both searches give npos for an empty or all-blank text, which the return turns into an empty
    // string before substr could throw.
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? u"" : hostce::ToUtf16(text.substr(first, last - first + 1));
}

}  // namespace

// Splits "<digits>#<target>" into path and arguments. For 18#"\Windows\a.exe" -x the hash is at 2,
// the quoted part gives the path \Windows\a.exe, and the rest, " -x", is trimmed to "-x". The
// number has to be there, but its value is not compared with anything. On false, program is left
// untouched.
bool ParseShortcut(const std::string& content, ProgramToStart* program) {
    size_t hash = content.find('#');
    if (hash == 0 || hash == std::string::npos ||
        content.find_first_not_of("0123456789") != hash)
        return false;
    std::string target = content.substr(hash + 1);
    std::string path, arguments;
    // Quotes let a path contain blanks; without them the path ends at the first blank.
    if (!target.empty() && target[0] == '"') {
        size_t close = target.find('"', 1);
        if (close == std::string::npos) return false;
        path = target.substr(1, close - 1);
        arguments = target.substr(close + 1);
    } else {
        size_t space = target.find(' ');
        // Without a blank, space is npos and substr takes the whole target as the path.
        path = target.substr(0, space);
        if (space != std::string::npos) arguments = target.substr(space + 1);
    }
    if (path.empty()) return false;
    *program = ProgramToStart{hostce::ToUtf16(path), Trimmed(arguments)};
    return true;
}

std::vector<ProgramToStart> StartupPrograms() {
    std::vector<ProgramToStart> programs = LaunchList();
    for (auto& program : StartUpFolder()) programs.push_back(std::move(program));
    return programs;
}

}  // namespace device::boot
