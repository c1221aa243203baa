// TagTrigger as its own process: one set of "TagTriggerEvent" per run, nothing left behind,
// exit code 0 whatever fails.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "hostce/ce_paths.h"
#include "hostce/kernel.h"

namespace {

constexpr DWORD kGuardMs = 20000;  // only bounds a broken test; correct runs never reach it
constexpr char16_t kInstalledPath[] = u"\\Windows\\TagTrigger.exe";

class TagTrigger : public testing::Test {
protected:
    void SetUp() override {
        auto host = *hostce::CePathToHost(kInstalledPath);
        std::filesystem::create_directories(host.parent_path());
        std::filesystem::create_symlink(TAGTRIGGER, host);
    }
    void TearDown() override { unsetenv("TAGWRIGHT_FAULTS"); }

    // Runs TagTrigger to its end, as the keyboard driver starts it; its exit code.
    static DWORD Run() {
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(kInstalledPath, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) return 0xdead;
        DWORD code = 0xdead;
        if (WaitForSingleObject(pi.hProcess, kGuardMs) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return code;
    }
};

TEST_F(TagTrigger, EachRunWakesAWaitingThreadExactlyOnce) {
    HANDLE trigger = CreateEventW(NULL, FALSE, FALSE, TEXT("TagTriggerEvent"));
    ASSERT_NE(trigger, nullptr);
    for (int run = 0; run < 3; ++run) {
        HANDLE waiter = CreateThread(
            NULL, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), kGuardMs); }, trigger,
            0, NULL);
        EXPECT_EQ(Run(), 0u) << "run " << run;
        DWORD woke = WAIT_FAILED;
        WaitForSingleObject(waiter, INFINITE);
        GetExitCodeThread(waiter, &woke);
        CloseHandle(waiter);
        EXPECT_EQ(woke, WAIT_OBJECT_0) << "run " << run;
        EXPECT_EQ(WaitForSingleObject(trigger, 0), WAIT_TIMEOUT) << "run " << run << " set the event twice";
    }
    CloseHandle(trigger);
}

TEST_F(TagTrigger, WithNobodyHoldingTheEventItLeavesNoEventBehind) {
    EXPECT_EQ(Run(), 0u);
    EXPECT_FALSE(hostce::kernel::FindEvent(u"TagTriggerEvent"));
    HANDLE later = CreateEventW(NULL, FALSE, FALSE, TEXT("TagTriggerEvent"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the event outlived TagTrigger";
    EXPECT_EQ(WaitForSingleObject(later, 0), WAIT_TIMEOUT);
    CloseHandle(later);
}

TEST_F(TagTrigger, ExitsWithZeroWhenItsCallsFail) {
    HANDLE trigger = CreateEventW(NULL, FALSE, FALSE, TEXT("TagTriggerEvent"));
    // Each row: the calls made to fail inside TagTrigger, and whether the event gets set.
    const struct {
        const char* faults;
        bool sets;
    } rows[] = {{"", true}, {"CreateEventW", false}, {"EventModify", false}, {"CreateEventW:5", false}};
    for (const auto& row : rows) {
        setenv("TAGWRIGHT_FAULTS", row.faults, 1);
        EXPECT_EQ(Run(), 0u) << row.faults;
        EXPECT_EQ(WaitForSingleObject(trigger, 0), row.sets ? WAIT_OBJECT_0 : WAIT_TIMEOUT) << row.faults;
    }
    CloseHandle(trigger);
}

}  // namespace
