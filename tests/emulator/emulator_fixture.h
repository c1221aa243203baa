// The end-to-end tests' fixture: a fresh handheld per test with device time running faster,
// and nothing left running afterwards.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "emulator_process.h"
#include "hostce/program_record.h"
#include "hostce/registry_tools.h"

namespace emulator_test {

// Device time runs this many times faster in the programs the emulator starts.
constexpr char kTimeScale[] = "10";
constexpr char kTag[] = "E2003412DC03011912345678";

class EmulatorTest : public testing::Test {
protected:
    void SetUp() override { setenv("TAGWRIGHT_TIME_SCALE", kTimeScale, 1); }

    void TearDown() override {
        // A test that failed half-way may leave programs running; the listener and the home
        // screen end with the device directory.
        for (const auto& run : hostce::ProgramRuns())
            if (run.state == hostce::RunState::Running) kill(run.pid, SIGKILL);
        unsetenv("TAGWRIGHT_TIME_SCALE");
    }

    // Runs a command that must succeed; its document.
    static emulator::Json Ok(const std::vector<std::string>& args) {
        EmuRun run = Emu(args);
        EXPECT_EQ(run.status, 0) << Describe(run);
        EXPECT_TRUE(run.json["ok"].AsBool()) << Describe(run);
        return run.json;
    }

    // init, an installation answered Yes (the handheld reboots with its serial driver up) and
    // start: Tagwright runs with its main status dialog up; its pid.
    static int StartedHandheld() {
        Ok({"init"});
        Ok({"install", "--answer", "YES"});
        emulator::Json start = Ok({"start"});
        EXPECT_EQ(start["state"].AsString(), "running") << start.Dump();
        return int(start["pid"].AsInt());
    }

    // The title bar's X sends Tagwright's main status dialog to the back: the home screen comes
    // to the front and takes the scans' keys (Tagwright types nothing into its own windows).
    static void SendTagwrightBack() {
        Ok({"ok"});
        emulator::Json screen = Ok({"screen"});
        EXPECT_EQ(screen["screen"]["in_front"]["program"].AsString(), "REVozo.exe") << screen.Dump();
    }

    // The running programs of this name on the screen.
    static size_t ProgramsNamed(const emulator::Json& screen, const std::string& name) {
        size_t count = 0;
        for (const auto& program : screen["screen"]["programs"].AsArray())
            if (program["name"].AsString() == name) ++count;
        return count;
    }

    // The button keys of the keyboard driver and the shell, with key names in lower case and
    // values by name: a restore recreates keys and values in its own spelling and order.
    static std::vector<hostce::registry::KeySnapshot> ButtonKeys() {
        std::vector<hostce::registry::KeySnapshot> keys;
        for (auto [root, path] : {std::pair{HKEY_CURRENT_USER, "ControlPanel\\Keybd"},
                                  std::pair{HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Shell\\Keys"}}) {
            auto snapshot = hostce::registry::Snapshot(root, path);
            if (!snapshot) continue;
            for (auto key : *snapshot) {
                std::transform(key.path.begin(), key.path.end(), key.path.begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
                std::sort(key.values.begin(), key.values.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
                keys.push_back(key);
            }
        }
        return keys;
    }

    static const hostce::ProgramRun* FindRun(const std::vector<hostce::ProgramRun>& runs, int pid) {
        for (const auto& r : runs)
            if (r.pid == pid) return &r;
        return nullptr;
    }
};

}  // namespace emulator_test
