// Starting test programs (kernel_child, window_child, ...) as processes of the test's device.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "hostce/ce_paths.h"
#include "hostce/utf.h"

namespace kernel_test {

// Places a built program in the device's file root at `ce_path` (a symlink to it).
inline void InstallProgram(const char16_t* ce_path, const char* host_program) {
    auto host = *hostce::CePathToHost(ce_path);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::create_symlink(host_program, host);
}

// Starts the program installed at `ce_path` with `command_line`; the process information
// (zeroed on failure).
inline PROCESS_INFORMATION StartProgram(const char16_t* ce_path, const std::string& command_line) {
    PROCESS_INFORMATION pi{};
    std::u16string cmd = hostce::ToUtf16(command_line);
    if (!CreateProcessW(ce_path, cmd.c_str(), NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) pi = {};
    return pi;
}

// The CE path under which the kernel child program is installed by InstallChild.
inline constexpr char16_t kChildPath[] = u"\\Windows\\kchild.exe";

#ifdef KERNEL_CHILD
inline void InstallChild() { InstallProgram(kChildPath, KERNEL_CHILD); }
inline PROCESS_INFORMATION StartChild(const std::string& command_line) { return StartProgram(kChildPath, command_line); }
#endif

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
