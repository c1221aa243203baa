// The keyboard driver's button presses: the register while held, the program a button starts,
// key repeat in device time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <fstream>

#include "device/buttons.h"
#include "device/keyboard_driver.h"
#include "hostce/ce_paths.h"
#include "hostce/append_file.h"
#include "hostce/clock.h"
#include "hostce/device_dir.h"
#include "support/registry_values.h"

namespace {

using device::keyboard::PressButton;
using testing_support::PutValue;
using testing_support::WideBytes;

constexpr char16_t kProgram[] = u"\\Windows\\button_probe.exe";

// A program that notes each start with its command line.
void InstallProbe() {
    auto host = *hostce::CePathToHost(kProgram);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host) << "#!/bin/sh\necho \"[$*]\" >> \"$TAGWRIGHT_DEVICE/probe\"\n";
    ::chmod(host.c_str(), 0755);
}

// Tests that expect no start compare this with the empty string, so a probe file that was never
// written has to read as empty.
std::string ProbeLines() { return hostce::ReadWholeFile(hostce::DevicePath("probe")); }

// Writes the registry values a press looks up. `type` applies to AppName only, and a null
// `cmdline` leaves CmdLine unwritten, which is not the same as writing an empty one. A failed
// ASSERT ends this helper, not the calling test.
void SetAction(uint32_t button, DWORD type, std::u16string_view app, const char16_t* cmdline = nullptr) {
    // The subkey is a single digit, so `button` must be 0 to 9: button 2 gives
    // `...\PressRelease\2`.
    std::u16string key = u"ControlPanel\\Keybd\\PressRelease\\" + std::u16string(1, char16_t(u'0' + button));
    ASSERT_EQ(PutValue(HKEY_CURRENT_USER, key, u"AppName", type, WideBytes(app)), ERROR_SUCCESS);
    if (cmdline) {
        ASSERT_EQ(PutValue(HKEY_CURRENT_USER, key, u"CmdLine", REG_SZ, WideBytes(cmdline)), ERROR_SUCCESS);
    }
}

std::vector<uint32_t> SleptMs() {
    std::vector<uint32_t> out;
    for (const auto& s : hostce::clock::Sleeps()) out.push_back(s.milliseconds);
    return out;
}

// One hold time with the program starts and the waits it must produce; the waits add up to
// `hold_ms`.
struct HoldCase {
    uint32_t hold_ms;
    size_t starts;
    std::vector<uint32_t> sleeps;
};

TEST(KeyboardDriver, StartsTheButtonsProgramWhenDownAndAtEachRepeatWhileHeld) {
    // Repeats come every 250 ms, and one that would fall exactly on the release is not started. So
    // 250 gives one start, 251 gives starts at 0 and 250, and 600 gives starts at 0, 250 and 500
    // followed by a last wait of 100.
    const HoldCase cases[] = {
        {0, 1, {}},
        {250, 1, {250}},
        {251, 2, {250, 1}},
        {600, 3, {250, 250, 100}},
    };
    InstallProbe();
    SetAction(2, REG_SZ, kProgram);
    hostce::clock::SetManual(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold_ms);
        // Both the probe file and the sleep list accumulate, so each case clears them before its
        // press.
        hostce::TruncateFile(hostce::DevicePath("probe"));
        hostce::clock::ClearSleeps();
        auto result = PressButton(2, c.hold_ms);
        ASSERT_TRUE(result.valid_button);
        ASSERT_EQ(result.started.size(), c.starts);
        for (const auto& s : result.started) {
            EXPECT_EQ(s.app_name, kProgram);
            EXPECT_GT(s.pid, 0);
            EXPECT_EQ(s.error, 0u);
        }
        std::string expected;
        for (size_t i = 0; i < c.starts; ++i) expected += "[]\n";
        // The file is read straight after the press with no extra wait, so each start's line has
        // to be there once PressButton returns.
        EXPECT_EQ(ProbeLines(), expected);
        EXPECT_EQ(SleptMs(), c.sleeps);
        EXPECT_EQ(device::buttons::ButtonRegister(), device::buttons::kNoButtonHeld);
    }
}

TEST(KeyboardDriver, RegisterShowsTheButtonOnlyWhileItIsHeld) {
    std::atomic<bool> pressing{true};
    // Only the watcher touches this set until it is joined; the set has no lock of its own.
    std::set<uint32_t> seen;
    std::thread watcher([&] {
        while (pressing) seen.insert(device::buttons::ButtonRegister());
    });
    PressButton(1, 300);  // real device time: the watcher reads the register throughout
    // The flag must drop before the join, or the watcher loops forever and the join never returns.
    pressing = false;
    watcher.join();
    EXPECT_EQ(seen.count(1u), 1u);
    seen.erase(device::buttons::kNoButtonHeld);  // read before the press began
    // With the idle value removed, anything besides 1 would be a state the register must not show
    // during the press.
    EXPECT_EQ(seen, std::set<uint32_t>{1u});
    EXPECT_EQ(device::buttons::ButtonRegister(), device::buttons::kNoButtonHeld);
}

TEST(KeyboardDriver, PassesTheCommandLineAndTakesExpandableNames) {
    InstallProbe();
    // The path holds no variable to expand, so this checks only that the value type is accepted.
    SetAction(0, REG_EXPAND_SZ, kProgram, u"-scan now");
    auto result = PressButton(0, 0);
    ASSERT_EQ(result.started.size(), 1u);
    EXPECT_EQ(ProbeLines(), "[-scan now]\n");
}

TEST(KeyboardDriver, ButtonWithoutProgramOnlyShowsInTheRegister) {
    InstallProbe();
    SetAction(3, REG_SZ, u"");
    hostce::clock::SetManual(true);
    // A 300 ms hold spans the repeat at 250 ms, so a wrong start there would be caught too.
    for (uint32_t button : {1u, 3u}) {  // no key at all; an empty AppName
        auto result = PressButton(button, 300);
        EXPECT_TRUE(result.valid_button);
        EXPECT_TRUE(result.started.empty());
    }
    EXPECT_EQ(ProbeLines(), "");
    EXPECT_EQ(device::buttons::ButtonRegister(), device::buttons::kNoButtonHeld);
}

TEST(KeyboardDriver, ProgramThatCannotStartIsReportedAndThePressGoesOn) {
    SetAction(1, REG_SZ, u"\\Windows\\missing.exe");
    hostce::clock::SetManual(true);
    auto result = PressButton(1, 300);
    // A failed start still gets an entry, and the repeat at 250 ms tries again: two entries, with
    // waits of 250 and 50.
    ASSERT_EQ(result.started.size(), 2u);
    EXPECT_EQ(result.started[0].pid, 0);
    EXPECT_EQ(result.started[0].error, DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(SleptMs(), (std::vector<uint32_t>{250, 50}));
    EXPECT_EQ(device::buttons::ButtonRegister(), device::buttons::kNoButtonHeld);
}

TEST(KeyboardDriver, ButtonsAboveThreeAreNotPressed) {
    InstallProbe();
    // Button 0 has a program so that a number cut to two bits would be noticed: 4 & 3 is 0, and
    // the probe would run.
    SetAction(0, REG_SZ, kProgram);
    hostce::clock::SetManual(true);
    auto result = PressButton(4, 500);
    EXPECT_FALSE(result.valid_button);
    EXPECT_TRUE(result.started.empty());
    EXPECT_TRUE(hostce::clock::Sleeps().empty());
    EXPECT_EQ(ProbeLines(), "");
    EXPECT_EQ(device::buttons::ButtonRegister(), device::buttons::kNoButtonHeld);
}

}  // namespace
