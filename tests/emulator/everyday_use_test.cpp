// The emulator off the tour, as a new user meets it: bad device paths, a handheld that init
// must not wipe, bad values, two commands at once, and reports of what truly happened. Every
// case runs the built emulator as a separate process and reads its one JSON document.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <future>
#include <set>

#include "device/buttons.h"
#include "emulator_fixture.h"
#include "support/poll_until.h"

namespace emulator_test {
namespace {

using emulator::Json;
namespace fs = std::filesystem;
using EmulatorEverydayUse = EmulatorTest;
using testing_support::PollUntil;

// Read from the environment at each call, so a test that changes the variable gets the new path.
// The variable must be set, since a path cannot be built from a null pointer.
const fs::path Device() { return std::getenv("TAGWRIGHT_DEVICE"); }

// A refused command: its exit status, one JSON document saying why, nothing aborted.
void ExpectRefused(const EmuRun& run, int status, const std::string& words, const std::string& what) {
    // The words may stand anywhere in the error, so callers pass only the part that matters. Empty
    // words would match any error and check nothing.
    EXPECT_EQ(run.status, status) << what << "\n" << Describe(run);
    // With true as the fallback, a reply that lacks "ok" or is not JSON at all counts as a failure
    // here.
    EXPECT_FALSE(run.json["ok"].AsBool(true)) << what << "\n" << Describe(run);
    EXPECT_NE(run.json["error"].AsString().find(words), std::string::npos) << what << "\n" << Describe(run);
}

// The emulator's own processes still running for this device (its event listener).
std::vector<int> ListenersOf(const fs::path& device) {
    // Found by reading /proc rather than by asking the emulator, so a listener that the emulator
    // has lost track of is counted too.
    std::vector<int> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        // Names that are not numbers, such as "self" or "meminfo", give 0 and are skipped.
        int pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0) continue;
        // A process may end between the listing and this read. Its files then do not open, both
        // strings stay empty and it is not counted.
        std::ifstream cmdline(entry.path() / "cmdline"), environ(entry.path() / "environ");
        std::string args((std::istreambuf_iterator<char>(cmdline)), {});
        std::string env((std::istreambuf_iterator<char>(environ)), {});
        // Arguments in cmdline end with a NUL, so searching with it finds "listen" at the end of
        // an argument but not "listening". The NUL is added as a char because a literal would be
        // cut off at it.
        bool listener = args.find(std::string("listen") + '\0') != std::string::npos;
        if (!listener || args.find("tagwright-emu") == std::string::npos) continue;
        // The closing NUL keeps a device at /tmp/a from matching a process that serves /tmp/ab.
        if (env.find("TAGWRIGHT_DEVICE=" + device.string() + '\0') != std::string::npos) pids.push_back(pid);
    }
    return pids;
}

// Status 2 is for a --device that can name no device directory: empty, left out, or a file on the
// path. Status 1 is for a usable path where the command cannot work, because another user owns it
// or no handheld is there yet.
TEST_F(EmulatorEverydayUse, BadDevicePathsAreRefusedWithoutMakingAHandheld) {
    const fs::path missing = Device() / "missing";
    const fs::path file = Device() / "a-file";
    const fs::path empty = Device() / "empty";
    const fs::path foreign = Device() / "foreign";
    std::ofstream(file) << "not a directory";
    fs::create_directory(empty);
    fs::create_directory(foreign);
    // The owner has to change before the rows run, as both rows on this directory expect the
    // ownership error and not the hint to run init.
    ASSERT_EQ(chown(foreign.c_str(), 12345, 12345), 0);
    const struct {
        std::vector<std::string> words;
        int status;
        std::string error;
    } rows[] = {
        {{"--device", "", "--json", "screen"}, 2, "--device needs a directory"},
        {{"--device", "", "--json", "init"}, 2, "--device needs a directory"},
        {{"--json", "screen", "--device"}, 2, "--device needs a value"},
        {{"--device", file, "--json", "screen"}, 2, "is not a directory"},
        {{"--device", file, "--json", "init"}, 2, "is not a directory"},
        {{"--device", file / "below", "--json", "init"}, 2, "is not a directory"},
        {{"--device", foreign, "--json", "init"}, 1, "belongs to another user"},
        {{"--device", foreign, "--json", "events"}, 1, "belongs to another user"},
        {{"--device", empty, "--json", "screen"}, 1, "(run init)"},
        {{"--device", missing, "--json", "screen"}, 1, "no handheld at " + missing.string() + " (run init)"},
        {{"--device", missing, "--json", "events"}, 1, "(run init)"},
        {{"--device", missing, "--json", "log"}, 1, "(run init)"},
        {{"--device", missing, "--json", "typed"}, 1, "(run init)"},
        {{"--device", missing, "--json", "hw"}, 1, "(run init)"},
        {{"--device", missing, "--json", "tag", "add", kTag}, 1, "(run init)"},
        {{"--device", missing, "--json", "press", "0"}, 1, "(run init)"},
    };
    for (const auto& row : rows) {
        std::string what;
        for (const auto& w : row.words) what += w + " ";
        // EmuWords and not Emu, because each row brings its own --device and Emu would put the
        // test's directory in front of it.
        ExpectRefused(EmuWords(row.words), row.status, row.error, what);
    }
    // Looked at once after all rows, so one check covers every command that was given the missing
    // path.
    EXPECT_FALSE(fs::exists(missing)) << "a command other than init made the device directory";
    EXPECT_TRUE(fs::is_empty(empty));
    if (geteuid() != 0) {  // the owner's permission bits do not bind root
        fs::permissions(empty, fs::perms::none);
        ExpectRefused(EmuWords({"--device", empty, "--json", "init"}), 1, "permission denied",
                      "init without permission");
        fs::permissions(empty, fs::perms::owner_all);
    }
}

// One tag serves as the mark of the old content: it must still be there after the refused init,
// and be gone after the reset.
TEST_F(EmulatorEverydayUse, InitResetsAHandheldOnlyWhenAskedTo) {
    Ok({"init"});
    Ok({"tag", "add", kTag});
    // The error has to name the command that would do the reset, not just refuse.
    ExpectRefused(Emu({"init"}), 1, "init --reset", "init on a handheld");
    EXPECT_EQ(Ok({"tag", "list"})["tags"].Size(), 1u) << "init without --reset touched the handheld";
    Ok({"init", "--reset"});
    EXPECT_EQ(Ok({"tag", "list"})["tags"].Size(), 0u);
}

TEST_F(EmulatorEverydayUse, HelpVersionAndBadOptions) {
    for (const char* help : {"-h", "--help", "help"}) {
        EmuRun run = EmuWords({help});
        // Without --json the help is plain text, so these checks read the output and not the
        // parsed document.
        EXPECT_EQ(run.status, 0) << help << "\n" << Describe(run);
        EXPECT_NE(run.output.find("init [--reset]"), std::string::npos) << Describe(run);
        EXPECT_NE(run.output.find("counted from 0"), std::string::npos) << Describe(run);
    }
    EmuRun one = EmuWords({"help", "press"});
    EXPECT_EQ(one.status, 0) << Describe(one);
    EXPECT_NE(one.output.find("press N [--hold MS]"), std::string::npos) << Describe(one);
    EXPECT_EQ(one.output.find("init"), std::string::npos) << "help COMMAND shows that command only:\n" << one.output;
    // Position 0 means that the usage starts with "tab N"; text found further in, or not at all,
    // fails.
    EXPECT_EQ(EmuWords({"--json", "help", "tab"}).json["usage"].AsString().find("tab N"), 0u);
    ExpectRefused(EmuWords({"--json", "help", "bogus"}), 2, "no command 'bogus'", "help bogus");
    EmuRun version = EmuWords({"--json", "--version"});
    EXPECT_EQ(version.status, 0) << Describe(version);
    EXPECT_FALSE(version.json["version"].AsString().empty()) << Describe(version);
    ExpectRefused(EmuWords({"--json", "--device"}), 2, "--device needs a value", "--device alone");
    ExpectRefused(EmuWords({"--json"}), 2, "no command", "no command");
}

// Each limit is tried from both sides: the rows go just past it and must be refused, and the
// commands after the loop use the limit itself and must succeed.
TEST_F(EmulatorEverydayUse, ValuesOutsideWhatTheHardwareHoldsAreBadInput) {
    Ok({"init"});
    // 128 digits is the longest tag accepted. The row that appends "B" makes 129 and is refused as
    // too long, while the same 128 alone are added after the loop.
    const std::string longest(128, 'A');
    const struct {
        std::vector<std::string> args;
        std::string error;
    } rows[] = {
        {{"press", "0", "--hold", "60001"}, "at most 60000 ms"},
        {{"tag", "add", ""}, "empty"},
        {{"tag", "add", "E200XYZ"}, "not hexadecimal"},
        {{"tag", "add", "E2 00"}, "not hexadecimal"},
        {{"tag", "add", longest + "B"}, "too long"},
        {{"gps", "fix", "90.5", "8"}, "outside -90 to 90"},
        {{"gps", "fix", "-91", "8"}, "outside -90 to 90"},
        {{"gps", "fix", "47", "180.01"}, "outside -180 to 180"},
        {{"gps", "fix", "47", "-181"}, "outside -180 to 180"},
    };
    for (const auto& row : rows) ExpectRefused(Emu(row.args), 2, row.error, row.args[0] + " " + row.args.back());
    Ok({"tag", "add", longest});
    ExpectRefused(Emu({"tag", "add", longest}), 2, "in the field already", "the same tag twice");
    // The count of 1 shows two things: the refused duplicate did not add a second entry, and none
    // of the bad tags in the rows got in.
    EXPECT_EQ(Ok({"tag", "list"})["tags"].Size(), 1u);
    // Both values lie exactly on a bound, so the ranges include their ends.
    Ok({"gps", "fix", "-90", "180"});
    // What hw prints, the pod register "0x6D", is what hw pod takes.
    EXPECT_EQ(Ok({"hw", "pod", "0x80"})["pod_register"].AsInt(), 0x80);
    // A second process reads the value back, so it was kept with the device and not just echoed by
    // the command that set it.
    EXPECT_EQ(Ok({"hw"})["pod_register"].AsInt(), 0x80);
}

TEST_F(EmulatorEverydayUse, APressWithoutTagwrightRunningIsRefused) {
    Ok({"init"});
    EmuRun press = Emu({"press", "0"});
    ExpectRefused(press, 1, "Tagwright is not running", "press");
    EXPECT_EQ(press.json["outcome"].AsString(), "not-running") << Describe(press);
    // Null says that there was no press to type anything. A press that ran but typed nothing
    // reports an empty string instead, as the test of two presses expects.
    EXPECT_TRUE(press.json["typed"].IsNull()) << Describe(press);
}

// Two processes press the same button together, and each may claim only what it caused itself.
// Whichever press does not scan must say so, with no scans and no text.
TEST_F(EmulatorEverydayUse, TwoPressesAtOnceEachReportTheirOwnScan) {
    StartedHandheld();
    SendTagwrightBack();
    Ok({"tag", "add", kTag});
    size_t reported_scans = 0;
    // Which press gets in first is left to chance, so several rounds give different interleavings
    // a chance to occur.
    for (int round = 0; round < 4; ++round) {
        // launch::async gives each command its own thread. A deferred task would run inside get(),
        // one press after the other, and nothing would overlap.
        auto first = std::async(std::launch::async, [] { return Emu({"press", "0"}); });
        auto second = std::async(std::launch::async, [] { return Emu({"press", "0"}); });
        // Both get() calls finish before the loop body starts, so a failed ASSERT on the first run
        // cannot leave the second one going.
        for (EmuRun run : {first.get(), second.get()}) {
            ASSERT_EQ(run.status, 0) << Describe(run);
            const std::string outcome = run.json["outcome"].AsString();
            if (outcome == "scanned") {
                ASSERT_EQ(run.json["scans"].Size(), 1u) << Describe(run);
                EXPECT_EQ(run.json["scans"].AsArray()[0]["outcome"].AsInt(), 1) << Describe(run);
                // If a press took in the other's typing as well, this would be the tag twice over,
                // 48 characters instead of 24.
                EXPECT_EQ(run.json["typed"].AsString(), kTag) << "another press's typing reported:\n" << Describe(run);
                reported_scans += 1;
            } else {
                EXPECT_TRUE(outcome == "discarded" || outcome == "ignored") << Describe(run);
                EXPECT_EQ(run.json["scans"].Size(), 0u) << Describe(run);
                EXPECT_EQ(run.json["typed"].AsString(), "") << Describe(run);
            }
        }
    }
    size_t ends = 0;
    // The variable keeps the document alive while the loop walks its array.
    const Json events = Ok({"events"});
    // The comparison adds 1 for an end of scan and 0 for anything else.
    for (const auto& e : events["events"].AsArray()) ends += e["event"].AsString() == "RfidEndScan";
    // A scan claimed by both presses would make the left side larger, and one claimed by neither
    // would make it smaller.
    EXPECT_EQ(reported_scans, ends) << "every scan reported once, by the press that made it";
    // The total is compared by length: 5 scans of the 24 character tag must have typed 120
    // characters. Going through std::string leaves out the array's closing NUL.
    EXPECT_EQ(Ok({"typed"})["text"].AsString().size(), ends * std::string(kTag).size());
    Ok({"stop"});
}

TEST_F(EmulatorEverydayUse, TwoStartsAtOnceStartOneTagwrightAndOneListener) {
    Ok({"init"});
    Ok({"install", "--answer", "YES"});
    auto first = std::async(std::launch::async, [] { return Emu({"start"}); });
    auto second = std::async(std::launch::async, [] { return Emu({"start"}); });
    // A multiset, because either start may win and equal answers must stay visible: two "running"
    // would shrink to one in a set.
    std::multiset<std::string> states;
    for (EmuRun run : {first.get(), second.get()}) {
        EXPECT_EQ(run.status, 0) << Describe(run);
        states.insert(run.json["state"].AsString());
        // The start that only brings the program to the front must answer with the same members as
        // the one that launched it.
        for (const char* member : {"box", "exit_code", "screen", "running"})
            EXPECT_TRUE(run.json.Has(member)) << member << "\n" << Describe(run);
    }
    EXPECT_EQ(states, (std::multiset<std::string>{"brought-to-front", "running"}));
    // Counted before stop, so that two starts racing to launch a listener would show up as 2.
    EXPECT_EQ(ListenersOf(Device()).size(), 1u);
    Json stop = Ok({"stop"});
    EXPECT_TRUE(stop["listener_stopped"].AsBool()) << stop.Dump();
    EXPECT_TRUE(ListenersOf(Device()).empty()) << "a listener outlived stop";
}

TEST_F(EmulatorEverydayUse, AHeldPressEndedBySigtermLetsGoOfTheButton) {
    StartedHandheld();
    SendTagwrightBack();
    Ok({"tag", "add", kTag});
    // Built before the fork, so the child has only to pass the pointer on to execl.
    std::string device = Device().string();
    // Forked by hand because Emu returns only when the command has ended, and this test needs the
    // pid while the button is still held.
    pid_t press = fork();
    if (press == 0) {
        execl(TAGWRIGHT_EMU, TAGWRIGHT_EMU, "--device", device.c_str(), "press", "0", "--hold", "60000",
              static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the child at once, without running the exit
        // handlers and stream flushes it inherited from the test.
        _exit(127);
    }
    ASSERT_GT(press, 0);
    // The signal must not be sent before the button is down, or the test would pass without a
    // release to check. The register reads 0 while button 0 is held.
    ASSERT_TRUE(PollUntil([] { return device::buttons::ButtonRegister() == 0; }));
    kill(press, SIGTERM);
    int status = 0;
    waitpid(press, &status, 0);
    // The process has to die of the signal itself. One that let go of the button and then left
    // through exit would fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // No polling is needed, since waitpid has seen the process end and the release must have
    // happened before that.
    EXPECT_EQ(device::buttons::ButtonRegister(), device::buttons::kNoButtonHeld) << "the button stayed down";
    // A full scan shows that the button can go down again, beyond the register merely looking
    // released.
    Json next = Ok({"press", "0"});
    EXPECT_EQ(next["outcome"].AsString(), "scanned") << next.Dump();
    EXPECT_EQ(next["typed"].AsString(), kTag) << next.Dump();
    Ok({"stop"});
}

// Each action's reply is checked for the state after it, since a caller should not need a second
// command to learn what its tap, tab or pick did.
TEST_F(EmulatorEverydayUse, ActionsReportTheStateTheyLeave) {
    StartedHandheld();
    Json tap = Ok({"tap", "1055"});
    // The reply may carry the tick as a number or a boolean, but it must be one of them: a missing
    // value would read as unticked below.
    ASSERT_TRUE(tap["control"]["checked"].IsNumber() || tap["control"]["checked"].IsBool()) << tap.Dump();
    bool checked = tap["control"]["checked"].AsInt() != 0;
    // The first state is not assumed; the second tap only has to give the opposite one, whatever
    // the box started as.
    EXPECT_NE(Ok({"tap", "1055"})["control"]["checked"].AsInt() != 0, checked) << "a second tap unchecks";
    EXPECT_TRUE(tap["box"].IsNull()) << tap.Dump();
    Ok({"tap", "1051"});
    Json tab = Ok({"tab", "3"});
    // The index in the reply is the number given to the command, with no shift between the two.
    EXPECT_EQ(tab["page"]["index"].AsInt(), 3) << tab.Dump();
    EXPECT_FALSE(tab["page"]["title"].AsString().empty()) << tab.Dump();
    Json pick = Ok({"pick", "1501", "4"});
    EXPECT_EQ(pick["control"]["selection"].AsInt(), 4) << pick.Dump();
    EXPECT_TRUE(pick["control"]["entry"].IsString()) << pick.Dump();
    EXPECT_TRUE(pick["box"].IsNull()) << pick.Dump();
    // A read power the module cannot be woken for: the pick leaves the error box open.
    Ok({"tab", "2"});
    // The fault has to be in place before the pick, as it is the pick that tries to wake the
    // module.
    Ok({"hw", "fault", "wake"});
    Json refused = Ok({"pick", "1406", "3"});
    EXPECT_EQ(refused["box"]["text"].AsString(), "ERROR waking RFID module") << refused.Dump();
    EXPECT_EQ(refused["box"]["state"].AsString(), "open") << refused.Dump();
    // The error box is still open and has to be answered before the later ok can reach the dialog
    // beneath it.
    Ok({"answer", "OK"});
    Ok({"hw", "fault", "clear"});
    Ok({"ok"});
    ExpectRefused(Emu({"reg", "delete", "HKLM\\Software\\Corvane\\Tagwright", "NoSuchValue"}), 1,
                  "no such registry value", "reg delete");
    // A missing key and a missing value give different errors, so the caller can tell which part
    // of the path was wrong.
    ExpectRefused(Emu({"reg", "delete", "HKLM\\Software\\NoSuchKey"}), 1, "no such registry key", "reg delete");
    Json reboot = Ok({"reboot"});
    // Each ended entry must give the program's name by itself, without a pid worked into the text.
    for (const auto& ended : reboot["ended"].AsArray())
        EXPECT_EQ(ended["program"].AsString().find("(pid"), std::string::npos) << reboot.Dump();
}

}  // namespace
}  // namespace emulator_test

namespace emulator_test {
namespace {

// Members that do not apply are null, never left out: each row is a command and the members
// the README's table gives it.
TEST_F(EmulatorEverydayUse, EveryMemberOfTheTableIsPresent) {
    // The rows are one session and their order matters. The installation is answered NO, so the
    // reboot that YES would bring is left to the next row; start needs both, the taps and the
    // press need the running program, and stop comes last.
    const struct {
        std::vector<std::string> args;
        std::vector<const char*> members;
    } rows[] = {
        {{"init"}, {"device", "pod_register", "region", "module_defaults_region", "screen", "boot"}},
        {{"install", "--answer", "NO"}, {"steps", "boxes", "debug", "installer", "box", "boot", "tagwright"}},
        {{"reboot"}, {"ended", "boot"}},
        {{"start"},
         {"pid", "splash_progress", "state", "screen", "box", "exit_code", "running", "boxes", "debug"}},
        {{"tap", "1051"}, {"pid", "tapped", "control", "box"}},
        {{"tab", "2"}, {"pid", "tapped", "control", "box", "page"}},
        {{"ok"}, {"pid", "tapped", "control", "box"}},
        {{"press", "0"},
         {"button", "hold_ms", "started", "repeats", "outcome", "events", "scans", "box", "tagwright_ended", "typed",
          "key_events", "anomalies"}},
        {{"screen"}, {"screen", "png", "width", "height"}},
        {{"typed"}, {"text", "anomalies", "events"}},
        {{"events"}, {"events", "listener"}},
        {{"reg", "get", "HKLM\\Software\\Corvane\\Tagwright"}, {"action", "key", "value", "keys"}},
        {{"stop"}, {"program", "listener_stopped"}},
    };
    for (const auto& row : rows) {
        EmuRun run = Emu(row.args);
        // A failed row ends the test, because the rows after it would fail only as a consequence.
        ASSERT_EQ(run.status, 0) << row.args[0] << "\n" << Describe(run);
        // Has asks whether the member is there, not what it holds, so null passes and only an
        // omitted member fails.
        for (const char* member : row.members)
            EXPECT_TRUE(run.json.Has(member)) << row.args[0] << " has no " << member << "\n" << Describe(run);
    }
    // Read after the stop row, so the record of events has to outlast the program and its
    // listener.
    const Json events = Ok({"events"});
    for (const auto& e : events["events"].AsArray()) EXPECT_TRUE(e.Has("meaning")) << e.Dump();
}

}  // namespace
}  // namespace emulator_test
