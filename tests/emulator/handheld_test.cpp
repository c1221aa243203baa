// The program's life through the emulator: start, a second start, a killed program and the
// start after it, stop.
#include <algorithm>

#include <windows.h>

#include "emulator_fixture.h"

namespace emulator_test {
namespace {

using emulator::Json;

// Searches the list that hostce::ProgramRuns() gives at the moment of the call and returns a copy
// of the entry, so a result taken before a command does not follow later state changes. An unknown
// pid gives nullopt, which the callers rule out before they dereference.
std::optional<hostce::ProgramRun> RunOf(int pid) {
    for (const auto& r : hostce::ProgramRuns())
        if (r.pid == pid) return r;
    return std::nullopt;
}

class EmulatorHandheld : public EmulatorTest {
protected:
    // The main status dialog (template 1050) of the running program, from `screen`.
    static Json MainStatusDialog() {
        // Each call runs `screen` again, so a Json kept from an earlier call is a snapshot; call
        // again after a command that moves or turns the window.
        Json screen = Ok({"screen"});
        for (const auto& program : screen["screen"]["programs"].AsArray())
            for (const auto& window : program["windows"].AsArray())
                if (window["template"].AsInt() == 1050) return window;
        // Without such a window the caller gets a default Json, not a failure; the checks on its
        // fields have to catch that.
        return Json();
    }
};

TEST_F(EmulatorHandheld, StopEndsTheProgramWithZeroAndGivesTheButtonBack) {
    Ok({"init"});
    // The baseline has to be read before the installation and the start, since the comparison
    // after stop is against the factory's keys.
    const auto factory = ButtonKeys();
    Ok({"install", "--answer", "YES"});
    Json start = Ok({"start"});
    ASSERT_EQ(start["state"].AsString(), "running") << start.Dump();
    Json mapped = Ok({"reg", "get", "HKCU\\ControlPanel\\Keybd\\PressRelease\\0", "AppName"});
    // The size counts UTF-16 bytes with the terminator: the path has 23 characters, so (23 + 1) *
    // 2 = 48.
    EXPECT_EQ(mapped["value"]["value"].AsString(), "REG_SZ \"\\Windows\\TagTrigger.exe\" [48 bytes]") << mapped.Dump();

    Json stop = Ok({"stop"});
    EXPECT_EQ(stop["program"]["state"].AsString(), "ended") << stop.Dump();
    // The fallback of -1 keeps a missing exit code from passing as 0.
    EXPECT_EQ(stop["program"]["exit_code"].AsInt(-1), 0) << stop.Dump();
    EXPECT_TRUE(stop["listener_stopped"].AsBool()) << stop.Dump();
    EXPECT_EQ(ButtonKeys(), factory) << "the button keys differ from the factory's after stop";
    // The value is expected to be gone, so the command goes through Emu, which hands back the
    // failing status for the check.
    EmuRun current = Emu({"reg", "get", "HKCU\\ControlPanel\\Keybd\\PressRelease", "CurrentScanKey"});
    EXPECT_EQ(current.status, 1) << Describe(current);
    EXPECT_EQ(Emu({"events"}).json["listener"], Json()) << "the listener outlived stop";
}

TEST_F(EmulatorHandheld, ASecondStartBringsTheFirstToTheFrontAndEnds) {
    int first = StartedHandheld();
    Ok({"ok"});  // the title bar's button minimises the main status dialog
    // If the dialog were still in front here, the foreground checks after the second start would
    // prove nothing. The fallback of true makes a missing field fail too.
    ASSERT_FALSE(MainStatusDialog()["foreground"].AsBool(true)) << MainStatusDialog().Dump();
    Json second = Ok({"start"});
    EXPECT_EQ(second["state"].AsString(), "brought-to-front") << second.Dump();
    // The answer carries two pids: `pid` is the process just started, which has already ended, and
    // `running.pid` is the one it found.
    EXPECT_EQ(second["running"]["pid"].AsInt(), first) << second.Dump();
    EXPECT_EQ(second["exit_code"].AsInt(-1), 0) << second.Dump();
    auto second_run = RunOf(int(second["pid"].AsInt()));
    // Stops the test before the next line dereferences an empty optional.
    ASSERT_TRUE(second_run);
    EXPECT_EQ(second_run->state, hostce::RunState::Ended);
    ASSERT_TRUE(RunOf(first));
    EXPECT_EQ(RunOf(first)->state, hostce::RunState::Running);
    Json screen = Ok({"screen"});
    ASSERT_EQ(ProgramsNamed(screen, "Tagwright.exe"), 1u);
    EXPECT_EQ(screen["screen"]["in_front"]["pid"].AsInt(), first) << "the running one is in front";
    Json dialog = MainStatusDialog();
    EXPECT_TRUE(dialog["foreground"].AsBool()) << dialog.Dump();
    EXPECT_FALSE(dialog["minimized"].AsBool(true)) << dialog.Dump();
    Ok({"stop"});
}

// A killed Tagwright (a crash) runs no line of its shutdown: the module stays powered and
// asleep. The next start powers it down first and comes up without a box.
TEST_F(EmulatorHandheld, AStartAfterAKilledProgramComesUpWithoutABox) {
    int first = StartedHandheld();
    Json killed = Ok({"stop", "--kill"});
    EXPECT_EQ(killed["program"]["pid"].AsInt(), first) << killed.Dump();
    EXPECT_EQ(killed["program"]["state"].AsString(), "died") << killed.Dump();
    // The kill left nothing to stop, so a plain stop has to fail with status 1 and its reason.
    EmuRun stop = Emu({"stop"});
    EXPECT_EQ(stop.status, 1) << Describe(stop);
    EXPECT_EQ(stop.json["error"].AsString(), "Tagwright is not running");
    // This must be read before the next start, which powers the module down first. It establishes
    // the state that the debug line checked below depends on.
    Json left = Ok({"hw"});
    EXPECT_EQ(left["power_line"]["level"].AsInt(), 1) << left.Dump();
    EXPECT_TRUE(left["module"]["asleep"].AsBool()) << left.Dump();

    Json again = Ok({"start"});
    ASSERT_EQ(again["state"].AsString(), "running") << again.Dump();
    // A new pid shows that this is a fresh run and not the first one brought to the front.
    EXPECT_NE(again["pid"].AsInt(), first);
    Json boxes = Ok({"boxes"});
    // Boxes are matched by pid, so one that belongs to another program does not fail the test; an
    // empty list passes.
    for (const auto& box : boxes["boxes"].AsArray())
        EXPECT_NE(box["pid"].AsInt(), again["pid"].AsInt()) << "a box of the new start: " << box.Dump();
    Json log_document = Ok({"log"});
    const auto& log = log_document["lines"].AsArray();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         Json("RFID module still powered by an earlier run: powering it down first\r\n")),
              1)
        << "the new start's debug line, once";
    Ok({"tag", "add", kTag});
    SendTagwrightBack();
    Json press = Ok({"press", "0"});
    EXPECT_EQ(press["typed"].AsString(), kTag) << press.Dump();
    EXPECT_EQ(Ok({"stop"})["program"]["exit_code"].AsInt(-1), 0);
}

TEST_F(EmulatorHandheld, TheScreenTurnsWithAndWithoutARunningProgram) {
    Ok({"init"});
    Ok({"install", "--answer", "YES"});
    Json turned = Ok({"turn"});  // nothing runs: the device's screen turns
    EXPECT_EQ(turned["width"].AsInt(), 640);
    EXPECT_EQ(turned["height"].AsInt(), 480);
    // Started after the turn, so the first height below checks the layout chosen at startup; the
    // second turn then checks a new layout while the program runs.
    ASSERT_EQ(Ok({"start"})["state"].AsString(), "running");
    auto height = [](const Json& window) { return window["rect"]["bottom"].AsInt() - window["rect"]["top"].AsInt(); };
    Json dialog = MainStatusDialog();
    EXPECT_EQ(height(dialog), 376) << "not laid out for landscape: " << dialog.Dump();
    turned = Ok({"turn"});  // Tagwright's windows turn with the screen
    EXPECT_EQ(turned["width"].AsInt(), 480);
    EXPECT_EQ(turned["height"].AsInt(), 640);
    // The earlier dialog still holds the landscape rectangle, so it has to be fetched again.
    dialog = MainStatusDialog();
    EXPECT_EQ(height(dialog), 598) << "not laid out for portrait: " << dialog.Dump();
    Ok({"stop"});
}

}  // namespace
}  // namespace emulator_test
