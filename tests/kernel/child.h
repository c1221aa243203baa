// Starting the kernel test program (kernel_child) as a process of the test's device.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "hostce/ce_paths.h"
#include "hostce/utf.h"

namespace kernel_test {

// The CE path under which the child program is installed by InstallChild.
inline constexpr char16_t kChildPath[] = u"\\Windows\\kchild.exe";

// Places the child program in the device's file root (a symlink to the built program).
inline void InstallChild() {
    auto host = *hostce::CePathToHost(kChildPath);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::create_symlink(KERNEL_CHILD, host);
}

// Starts the installed child with `command_line`; the process information (zeroed on failure).
inline PROCESS_INFORMATION StartChild(const std::string& command_line) {
    PROCESS_INFORMATION pi{};
    std::u16string cmd = hostce::ToUtf16(command_line);
    if (!CreateProcessW(kChildPath, cmd.c_str(), NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) pi = {};
    return pi;
}

// Waits (guarded by a generous limit) for the process to end and returns its exit code, closing
// both handles; STILL_ACTIVE if it did not end.
inline DWORD FinishChild(PROCESS_INFORMATION& pi) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    pi = {};
    return code;
}

}  // namespace kernel_test
