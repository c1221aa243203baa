// The end-to-end tests' fixture: a fresh handheld per test with device time running faster,
// and nothing left running afterwards.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "emulator_process.h"
#include "hostce/program_record.h"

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

    static const hostce::ProgramRun* FindRun(const std::vector<hostce::ProgramRun>& runs, int pid) {
        for (const auto& r : runs)
            if (r.pid == pid) return &r;
        return nullptr;
    }
};

}  // namespace emulator_test
