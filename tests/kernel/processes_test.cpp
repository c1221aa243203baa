// CreateProcessW: installed programs by CE path, exit codes, and paths that hold no program.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

#include "child.h"
#include "hostce/ce_paths.h"
#include "hostce/device_dir.h"
#include "hostce/process.h"

namespace {

// Starts programs by CE path and checks exit codes, errors and the record kept of each start. Most
// tests install the child program, start it with a command line that picks its behaviour, and
// collect its exit code through FinishChild. The others write files by hand at the place this
// helper returns: it maps a CE path to the host and creates the folders above it, since opening a
// stream for writing creates none. The path must be one that maps, because the result is used
// unchecked.
std::filesystem::path HostPathOf(const char16_t* ce_path) {
    auto host = *hostce::CePathToHost(ce_path);
    std::filesystem::create_directories(host.parent_path());
    return host;
}

TEST(Processes, TheCommandLineReachesWinMainAndItsResultIsTheExitCode) {
    kernel_test::InstallChild();
    PROCESS_INFORMATION pi = kernel_test::StartChild("exit 7");
    ASSERT_NE(pi.hProcess, nullptr);
    EXPECT_NE(pi.dwProcessId, 0u);
    // The thread handle can be waited on as well and is signalled when the program ends.
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(kernel_test::FinishChild(pi), 7u);
}

// A program that waits without end ends once its handheld's directory is removed.
TEST(Processes, AProgramEndsWithItsDeviceDirectory) {
    kernel_test::InstallChild();
    HANDLE ready = CreateEventW(NULL, FALSE, FALSE, TEXT("HeldReady"));
    PROCESS_INFORMATION pi = kernel_test::StartChild("hold Held HeldReady");
    ASSERT_NE(pi.hProcess, nullptr);
    // The child sets this event just before its long sleep, so the directory is removed only once
    // the program is up and holding its own event.
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    CloseHandle(ready);
    std::filesystem::remove_all(hostce::DeviceDir());
    // Its own limit is a minute; an end well before it is the device's doing.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    // Left to itself the child would return 4 after its sleep; 0 shows that it was ended from
    // outside.
    EXPECT_EQ(kernel_test::FinishChild(pi), 0u);
}

// A program ends the normal way while a program it started still runs: that one is neither
// waited for nor ended with it.
TEST(Processes, AProgramEndsNormallyWhileAProgramItStartedStillRuns) {
    kernel_test::InstallChild();
    PROCESS_INFORMATION pi = kernel_test::StartChild("start Still StillReady");
    ASSERT_NE(pi.hProcess, nullptr);
    // The child returns 0 only after the program it started has reported ready, so by now that one
    // has created the event "Still".
    EXPECT_EQ(kernel_test::FinishChild(pi), 0u);
    // Creating a name that exists opens it and reports so through the last error. The first child
    // is gone, so the name can only be held by the program it started.
    HANDLE still = CreateEventW(NULL, FALSE, FALSE, TEXT("Still"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(still);
}

TEST(Processes, AHostceLinkFileStartsTheProgramItNames) {
    // The stream is a temporary, closed at the end of this statement, so the link is complete on
    // disk before the start reads it.
    std::ofstream(HostPathOf(u"\\Program Files\\Linked.exe")) << "#!hostce " << KERNEL_CHILD << "\n";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(TEXT("\\Program Files\\Linked.exe"), TEXT("exit 3"), NULL, NULL, FALSE, 0, NULL, NULL,
                               NULL, &pi));
    // The exit code 3 shows that the command line passed through the link to the program.
    EXPECT_EQ(kernel_test::FinishChild(pi), 3u);
}

TEST(Processes, PathsWithoutAProgramFail) {
    std::ofstream(HostPathOf(u"\\Windows\\notes.txt")) << "just text\n";
    // The link itself is well formed but its target does not exist, which counts as a file not
    // found and not as a bad format.
    std::ofstream(HostPathOf(u"\\Windows\\dangling.exe")) << "#!hostce /nonexistent/program\n";
    // Each row: a CE path, and the error of the failed start.
    const struct {
        const char16_t* path;
        DWORD error;
    } rows[] = {
        {u"\\Windows\\TagTrigger.exe", ERROR_FILE_NOT_FOUND},
        {u"\\Missing\\Folder\\x.exe", ERROR_FILE_NOT_FOUND},
        {u"\\Windows\\dangling.exe", ERROR_FILE_NOT_FOUND},
        {u"\\Windows\\notes.txt", ERROR_BAD_EXE_FORMAT},
        {u"\\Windows\\..\\..\\escape.exe", ERROR_BAD_PATHNAME},
    };
    for (const auto& row : rows) {
        PROCESS_INFORMATION pi{};
        // Makes sure the error compared below was set by this start and not left by the row
        // before.
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(CreateProcessW(row.path, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi))
            << hostce::ToUtf8(row.path);
        EXPECT_EQ(GetLastError(), row.error) << hostce::ToUtf8(row.path);
        EXPECT_EQ(pi.hProcess, nullptr);
    }
    auto starts = hostce::ProcessStarts();
    // Failed starts are recorded too, in call order and with the path as the caller gave it, even
    // one that leads out of the device's tree.
    ASSERT_EQ(starts.size(), std::size(rows));
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i].image, rows[i].path) << i;
        EXPECT_FALSE(starts[i].started) << i;
        EXPECT_EQ(starts[i].error, rows[i].error) << i;
    }
}

TEST(Processes, EveryStartIsRecordedWithItsCommandLine) {
    kernel_test::InstallChild();
    PROCESS_INFORMATION pi = kernel_test::StartChild("exit 0");
    DWORD pid = pi.dwProcessId;
    kernel_test::FinishChild(pi);
    auto starts = hostce::ProcessStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0].started);
    EXPECT_EQ(starts[0].pid, int(pid));
    EXPECT_EQ(starts[0].command_line, u"exit 0");
    EXPECT_EQ(starts[0].error, 0u);
}

TEST(Processes, ADllThatTurnsItsThreadNotificationsOffIsRecorded) {
    // Just a number in place of a loaded module; the call is expected to accept and record it.
    HMODULE dll = reinterpret_cast<HMODULE>(uintptr_t(0x7f001000));
    EXPECT_TRUE(DisableThreadLibraryCalls(dll));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DisableThreadLibraryCalls(NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // Only the accepted handle is listed; the refused null leaves no entry.
    EXPECT_EQ(hostce::ThreadCallsDisabledModules(), std::vector<HMODULE>{dll});
}

}  // namespace
