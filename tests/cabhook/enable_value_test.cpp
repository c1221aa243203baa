// "Enable" as the hooks read it: anything but a 4-byte REG_DWORD counts as a failed read, that
// is as 0, in each of the three hooks that read it.
#include "cabhook_fixture.h"
#include "support/recorded_lines.h"

namespace cabhook_test {
namespace {

using testing_support::Bytes;
using testing_support::WideBytes;

// Each stored value's low bytes hold 2, the reinstall mark, so that a hook which read it into
// a DWORD whose other bytes happened to be zero would take it for the mark and not for 0.
struct StoredEnable {
    const char* name;
    std::optional<DWORD> type;  // none: no "Enable" value
    Bytes data;
};
const StoredEnable kStored[] = {
    {"absent", std::nullopt, {}},
    {"REG_BINARY of 0 bytes", REG_BINARY, {}},
    {"REG_BINARY of 1 byte", REG_BINARY, {2}},
    {"REG_BINARY of 2 bytes", REG_BINARY, {2, 0}},
    {"REG_BINARY of 3 bytes", REG_BINARY, {2, 0, 0}},
    {"REG_DWORD of 3 bytes", REG_DWORD, {2, 0, 0}},
    {"REG_BINARY of 4 bytes", REG_BINARY, {2, 0, 0, 0}},
    {"REG_SZ of 4 bytes", REG_SZ, WideBytes(u"2")},
    {"REG_BINARY of 8 bytes", REG_BINARY, {2, 0, 0, 0, 0, 0, 0, 0}},
};

void Store(const StoredEnable& stored) {
    if (!stored.type) return;
    ASSERT_EQ(testing_support::PutValue(HKEY_LOCAL_MACHINE, kSerialKey, u"Enable", *stored.type, stored.data),
              ERROR_SUCCESS)
        << stored.name;
}

// The driver counts as off: the question about the reboot, answered No, marks a reboot later.
TEST(EnableValue, InstallInitTakesAnOddValueForTheDriverOff) {
    for (const auto& stored : kStored) {
        HookCase hook(IDNO);
        Store(stored);
        EXPECT_EQ(Hooks().install_init(kParent, FALSE, TRUE, kInstallDir), codeINSTALL_INIT_CONTINUE) << stored.name;
        EXPECT_EQ(hostce::window::MessageBoxes().size(), 1u) << "the question about the reboot: " << stored.name;
        EXPECT_EQ(Show(Dword(kSerialKey, u"Enable")), "3") << stored.name;
    }
}

// The driver was off: the reset follows, and "Enable" is a DWORD 1 afterwards.
TEST(EnableValue, InstallExitTakesAnOddValueForTheDriverOff) {
    for (const auto& stored : kStored) {
        HookCase hook;
        Store(stored);
        bool reset = HookCase::EndedByReset([] { Hooks().install_exit(kParent, kInstallDir, 0, 0, 0, 0, 0); });
        EXPECT_TRUE(reset) << stored.name;
        EXPECT_EQ(Show(Dword(kSerialKey, u"Enable")), "1") << stored.name;
    }
}

// No reinstallation is under way: the driver is switched off and the reboot offered.
TEST(EnableValue, UninstallExitTakesAnOddValueForNoReinstallation) {
    for (const auto& stored : kStored) {
        HookCase hook(IDNO);
        Store(stored);
        EXPECT_EQ(Hooks().uninstall_exit(kParent), codeUNINSTALL_EXIT_DONE) << stored.name;
        EXPECT_EQ(Show(Dword(kSerialKey, u"Enable")), "0") << stored.name;
        EXPECT_EQ(hostce::window::MessageBoxes().size(), 1u) << "the reboot offered: " << stored.name;
    }
}

}  // namespace
}  // namespace cabhook_test
