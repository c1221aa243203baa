// The handheld's boot and reset: a cold hardware state, the start-up programs, and a reset that
// ends every program first.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <pm.h>
#include <windows.h>

#include "device/boot.h"
#include "device/buttons.h"
#include "device/rfid.h"
#include "device/support.h"
#include "hostce/ce_paths.h"
#include "hostce/kernel.h"
#include "hostce/power_manager.h"
#include "hostce/program_record.h"
#include "hostce/utf.h"
#include <cvapi.h>
#include "support/registry_values.h"
#include "support/poll_until.h"

namespace {

namespace fs = std::filesystem;

// Places the idle program at a CE path, as an installation would.
void InstallIdleProgram(const char16_t* path) {
    // The optional is dereferenced unchecked, so the path has to be one that CePathToHost can map.
    auto host = *hostce::CePathToHost(path);
    fs::create_directories(host.parent_path());
    // Throws if the link already exists, so a test installs each CE path once. The parent folders
    // must be there first, as creating a link does not make them.
    fs::create_symlink(IDLE_PROGRAM, host);
}

void WriteShortcut(const char16_t* name, const std::string& content) {
    auto host = *hostce::CePathToHost(std::u16string(device::boot::kStartUpFolder) + u"\\" + name);
    fs::create_directories(host.parent_path());
    // Binary mode stores the content byte for byte. The unnamed stream closes at the end of the
    // statement, so the shortcut is complete on disk before a boot looks for it.
    std::ofstream(host, std::ios::binary) << content;
}

// Scans the recorded runs for the pid and gives a copy of the first match. It is empty while the
// program has not recorded its start, so callers wait with Recorded before they dereference the
// result.
std::optional<hostce::ProgramRun> RunOf(int pid) {
    for (const auto& run : hostce::ProgramRuns())
        if (run.pid == pid) return run;
    return std::nullopt;
}

// Waits until the program has recorded its start.
bool Recorded(int pid) {
    return testing_support::PollUntil([pid] { return RunOf(pid).has_value(); });
}

// Tests here start real processes that idle until something ends them, so the fixture kills them
// even when a test stops early at a failed ASSERT.
class Boot : public testing::Test {
protected:
    // The programs a boot started may not have recorded their start yet.
    void TearDown() override {
        // A program that could not be started has pid 0 in the boot record. The check matters:
        // kill(0, SIGKILL) would signal the whole process group, this test included.
        for (const auto& program : device::boot::LastBoot().started)
            if (program.pid) kill(program.pid, SIGKILL);
        // The second pass catches programs that the last boot did not start, such as one made with
        // CreateProcessW. Ended runs are skipped because the system may have given their pid to
        // another process.
        for (const auto& run : hostce::ProgramRuns())
            if (run.state == hostce::RunState::Running) kill(run.pid, SIGKILL);
    }
};

TEST_F(Boot, LeavesTheHardwareAsAColdBootDoes) {
    // Each piece of state is first moved off its cold value, so that the checks after the boot can
    // fail if the boot leaves it alone.
    device::buttons::HoldButton(2);
    device::support::DriveModulePower(true);
    CVSetLEDStatusEx(4, 4);
    PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE);
    HANDLE mine = CreateEventW(NULL, FALSE, FALSE, u"StaysWithItsHolder");

    device::boot::Boot();
    EXPECT_EQ(device::buttons::ButtonRegister(), device::buttons::kNoButtonHeld);
    EXPECT_FALSE(device::rfid::Powered());
    EXPECT_EQ(device::support::Gpio(1).level, 0u);
    EXPECT_EQ(device::support::Gpio(1).output, 0u);
    EXPECT_EQ(device::support::LedStatus(4), 0u);
    EXPECT_EQ(hostce::power::UnattendedModeCount(), 0);
    // The booting process lives on, and so do its objects.
    EXPECT_TRUE(hostce::kernel::FindEvent(u"StaysWithItsHolder"));
    CloseHandle(mine);
}

TEST_F(Boot, StartsTheLaunchListThenTheStartUpFolderAndRecordsWhatFailed) {
    InstallIdleProgram(u"\\Windows\\shell.exe");
    InstallIdleProgram(u"\\Windows\\home.exe");
    InstallIdleProgram(u"\\Program Files\\App\\app.exe");
    // Launch60 is written before Launch10, yet shell.exe is expected first: the order comes from
    // the number in the name, not from the order of writing.
    testing_support::PutValue(HKEY_LOCAL_MACHINE, u"Init", u"Launch60", REG_SZ, testing_support::WideBytes(u"\\Windows\\home.exe"));
    testing_support::PutValue(HKEY_LOCAL_MACHINE, u"Init", u"Launch10", REG_SZ, testing_support::WideBytes(u"\\Windows\\shell.exe"));
    testing_support::PutValue(HKEY_LOCAL_MACHINE, u"Init", u"Depend60", REG_BINARY, {0x14, 0});
    // Likewise b.lnk is written before a.lnk, and a.lnk's app.exe is expected ahead of b.lnk's
    // missing.exe.
    WriteShortcut(u"b.lnk", "19#\"\\Windows\\missing.exe\"");
    WriteShortcut(u"a.lnk", "29#\"\\Program Files\\App\\app.exe\" -q");

    device::boot::BootRecord record = device::boot::Boot();
    // Two launch values and two shortcuts make four entries, since a program that fails to start
    // keeps its place in the list. This is an ASSERT because the lines below index up to 3.
    ASSERT_EQ(record.started.size(), 4u);
    const char16_t* expected[] = {u"\\Windows\\shell.exe", u"\\Windows\\home.exe", u"\\Program Files\\App\\app.exe",
                                  u"\\Windows\\missing.exe"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(record.started[i].path, expected[i]) << i;
    // The missing program is recorded with no pid and the reason, and being last it shows that the
    // boot reported it and did not stop with an error.
    EXPECT_EQ(record.started[3].pid, 0);
    EXPECT_EQ(record.started[3].error, DWORD(ERROR_FILE_NOT_FOUND));
    // Only the first three have a process; waiting for the record comes before RunOf is
    // dereferenced.
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(Recorded(record.started[i].pid)) << i;
        EXPECT_EQ(RunOf(record.started[i].pid)->state, hostce::RunState::Running) << i;
    }
    EXPECT_EQ(RunOf(record.started[2].pid)->command_line, "-q");

    // LastBoot has to give back the same boot that Boot returned: the same count, the same number
    // of programs and the same pid for home.exe.
    device::boot::BootRecord last = device::boot::LastBoot();
    EXPECT_EQ(last.boots, record.boots);
    ASSERT_EQ(last.started.size(), 4u);
    EXPECT_EQ(last.started[1].pid, record.started[1].pid);
}

TEST_F(Boot, AResetEndsEveryOtherProgramBeforeItBootsAndTheirObjectsGoWithThem) {
    InstallIdleProgram(u"\\Windows\\idle.exe");
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(u"\\Windows\\idle.exe", NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi));
    int before = int(pi.dwProcessId);
    // The run must be on record before the reset, because RunOf(before) is dereferenced afterwards
    // to read its final state.
    ASSERT_TRUE(Recorded(before));
    // Set only now, so the instance started by hand and the one the boot starts are separate
    // processes of the same program.
    testing_support::PutValue(HKEY_LOCAL_MACHINE, u"Init", u"Launch50", REG_SZ, testing_support::WideBytes(u"\\Windows\\idle.exe"));
    uint32_t boots = device::boot::LastBoot().boots;

    std::vector<int> ended;
    device::boot::BootRecord record = device::boot::Reset(&ended);
    // Exactly one pid is listed: the test process itself is running too, but the reset neither
    // ends nor reports it.
    EXPECT_EQ(ended, std::vector<int>{before});
    // Its handle is signalled once this process has reaped it, which may come just after.
    testing_support::PollUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; });
    // The result of the poll above is ignored; a program that never ended is reported here, with
    // the message.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0) << "the program outlived the reset";
    EXPECT_EQ(RunOf(before)->state, hostce::RunState::Died);
    EXPECT_EQ(record.boots, boots + 1);
    ASSERT_EQ(record.started.size(), 1u);
    // A different pid shows that the boot started a new idle.exe and did not count the old one as
    // its own.
    EXPECT_NE(record.started[0].pid, before);
    EXPECT_TRUE(Recorded(record.started[0].pid));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// A plain TEST without the fixture, as parsing starts no program and leaves nothing to kill.
TEST(Shortcut, TheTargetIsTheQuotedOrFirstWordAfterTheCount) {
    // Each row: the shortcut file's content, the program and command line it starts ("" for
    // a file that is no shortcut).
    const struct {
        std::string content;
        std::u16string path, command_line;
    } rows[] = {
        {"24#\"\\Windows\\Tagwright.exe\"", u"\\Windows\\Tagwright.exe", u""},
        {"22#\\Windows\\Tagwright.exe", u"\\Windows\\Tagwright.exe", u""},
        {"30#\"\\Program Files\\A\\a.exe\" -x  ", u"\\Program Files\\A\\a.exe", u"-x"},
        {"9#\\a.exe -y", u"\\a.exe", u"-y"},
        {"#\"\\a.exe\"", u"", u""},
        {"x4#\\a.exe", u"", u""},
        {"24\"\\Windows\\Tagwright.exe\"", u"", u""},
        {"9#\"\\a.exe", u"", u""},
        {"2#\"\"", u"", u""},
        {"", u"", u""},
    };
    for (const auto& row : rows) {
        // A new object for each row, so no path or command line carries over from the row before.
        device::boot::ProgramToStart program;
        // An unquoted target ends at the first space: "9#\a.exe -y" gives \a.exe and -y. Spaces
        // after the command line are dropped, and the count need not match the length: the row
        // with 30 has 29 characters after the #. A missing count, a missing #, an unclosed quote
        // or an empty target is refused.
        bool parsed = device::boot::ParseShortcut(row.content, &program);
        EXPECT_EQ(parsed, !row.path.empty()) << row.content;
        if (!parsed) continue;
        EXPECT_EQ(program.path, row.path) << row.content;
        EXPECT_EQ(program.command_line, row.command_line) << row.content;
    }
}

}  // namespace
