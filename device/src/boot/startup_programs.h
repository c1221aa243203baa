// The programs a boot starts: the "Init" launch list, then the start-up folder's shortcuts.
#pragma once

#include <string>
#include <vector>

namespace device::boot {

struct ProgramToStart {
    std::u16string path;          // CE path
    std::u16string command_line;  // empty for none
};

std::vector<ProgramToStart> StartupPrograms();

// The target of a shortcut file's content ("<count>#" and the target); false when it is none.
bool ParseShortcut(const std::string& content, ProgramToStart* program);

}  // namespace device::boot
