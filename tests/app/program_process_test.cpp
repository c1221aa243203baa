// The program Tagwright as a process of its own on the simulated device: it comes up with the
// module and the button mapping, and without its string table it ends at once with 0.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app_fixture.h"
#include "hostce/ce_paths.h"

namespace {

using namespace app_test;

constexpr char16_t kProgramCePath[] = u"\\Windows\\Tagwright.exe";

bool LogHas(const std::u16string& line) {
    for (const auto& logged : hostce::debug::ReadDebugLog())
        if (logged == line) return true;
    return false;
}

class ProgramProcess : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        hostce::clock::SetManual(false);  // waits for the other process run on real time
        auto host = *hostce::CePathToHost(kProgramCePath);
        std::filesystem::create_directories(host.parent_path());
        std::filesystem::create_symlink(TAGWRIGHT_PROGRAM, host);
    }
    void TearDown() override {
        if (pi_.hProcess) {
            TerminateProcess(pi_.hProcess, 0);
            WaitForSingleObject(pi_.hProcess, INFINITE);
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
        AppFixture::TearDown();
    }
    void Launch() {
        ASSERT_TRUE(CreateProcessW(kProgramCePath, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi_));
    }
    PROCESS_INFORMATION pi_{};
};

TEST_F(ProgramProcess, ComesUpWithTheModuleAsleepAndTheButtonMapped) {
    Launch();
    PollUntil([] { return MappedButton() && device::rfid::Powered() && device::rfid::Asleep(); });
    EXPECT_EQ(MappedButton(), std::optional<DWORD>(0));
    EXPECT_TRUE(device::rfid::Powered());
    EXPECT_TRUE(LogHas(u"RFID pod found\r\n"));
    EXPECT_EQ(WaitForSingleObject(pi_.hProcess, 0), DWORD(WAIT_TIMEOUT)) << "still running";
}

TEST_F(ProgramProcess, WithoutTheStringTableEndsAtOnceWithZero) {
    std::filesystem::remove(*hostce::CePathToHost(testing_support::kStringTableCePath));
    Launch();
    ASSERT_EQ(WaitForSingleObject(pi_.hProcess, 20000), DWORD(WAIT_OBJECT_0));
    DWORD code = 0xdead;
    ASSERT_TRUE(GetExitCodeProcess(pi_.hProcess, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(LogHas(u"ERROR loading resource DLL\r\n"));
    EXPECT_EQ(MappedButton(), std::nullopt);
    EXPECT_FALSE(device::rfid::Powered());
}

}  // namespace
