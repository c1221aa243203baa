// The emulator as the handheld's instrument panel: the hardware's state, the clock, the GPS
// receiver, the file system and the sounds; commands that answer at once and say why they were
// refused; a device directory whose removal ends everything on it.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "emulator_fixture.h"
#include "hostce/process_identity.h"
#include "support/poll_until.h"

namespace emulator_test {
namespace {

using emulator::Json;
using Clock = std::chrono::steady_clock;

// What the emulator took to answer: its old waits were 10 s (press) and 30 s (power), so a
// bound this far below them cannot pass by luck and is far above any honest answer.
constexpr auto kPromptly = std::chrono::seconds(5);

class EmulatorInstruments : public EmulatorTest {
protected:
    static std::chrono::milliseconds Took(const std::function<void()>& f) {
        auto start = Clock::now();
        f();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
};

TEST_F(EmulatorInstruments, ReadPowerChosenOnTheSheetReachesTheModuleAsItsLevel) {
    StartedHandheld();
    EXPECT_EQ(Ok({"hw"})["module"]["power_level"].AsInt(), 160) << "ReadPower 21 by default";
    Ok({"tap", "1051"});
    Ok({"tab", "2"});
    // Each row: the read power list's entry (ReadPower - 10), the level byte the module holds.
    const struct {
        int entry, level;
    } rows[] = {{0, 50}, {11, 160}, {17, 220}};
    for (const auto& row : rows) {
        Ok({"pick", "1406", std::to_string(row.entry)});
        Json hw = Ok({"hw"});
        EXPECT_EQ(hw["module"]["power_level"].AsInt(), row.level) << "ReadPower " << row.entry + 10 << ": " << hw.Dump();
        EXPECT_TRUE(hw["module"]["asleep"].AsBool()) << "ReadPower " << row.entry + 10;
    }
    Ok({"ok"});
    Ok({"stop"});
}

TEST_F(EmulatorInstruments, DateAndTimeElementsMatchTheSetClockAndGpsNeedsBothCoordinates) {
    StartedHandheld();
    Json set = Ok({"clock", "set", "2026-12-16", "09:30:05"});
    EXPECT_TRUE(set["fixed"].AsBool()) << set.Dump();
    EXPECT_EQ(set["local_time"].AsString(), "2026-12-16 09:30:05");
    Ok({"tap", "1051"});
    Ok({"tab", "3"});
    Ok({"pick", "1501", "7"});  // prefix, suffix 1 and suffix 2
    Ok({"pick", "1503", "7"});  // the date
    Ok({"pick", "1505", "8"});  // the time
    Ok({"pick", "1507", "6"});  // the GPS position: the page opens the GPS device
    Ok({"ok"});
    Json gps = Ok({"hw"})["gps"];
    ASSERT_EQ(gps["open_by"].Size(), 1u) << gps.Dump();
    EXPECT_EQ(gps["open_by"].AsArray()[0]["program"].AsString(), "Tagwright.exe") << gps.Dump();
    SendTagwrightBack();

    Ok({"tag", "add", kTag});
    // Each row: the GPS fix (only: one coordinate valid), the GPS element typed.
    const struct {
        std::vector<std::string> fix;
        std::string element;
    } rows[] = {
        {{"fix", "45.5", "-122.25", "--only", "latitude"}, "<NO GPS>"},
        {{"fix", "45.5", "-122.25", "--only", "longitude"}, "<NO GPS>"},
        {{"none"}, "<NO GPS>"},
        {{"fix", "45.5", "-122.25"}, "<45 30.000000N,122 15.000000W>"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> gps_command{"gps"};
        gps_command.insert(gps_command.end(), row.fix.begin(), row.fix.end());
        SCOPED_TRACE(Json(Json::Array(gps_command.begin(), gps_command.end())).Dump());
        Ok(gps_command);
        Json press = Ok({"press", "0"});
        EXPECT_EQ(press["typed"].AsString(), "<2026-12-16>" + std::string(kTag) + "<09:30:05>" + row.element)
            << press.Dump();
    }
    Json run = Ok({"clock", "run"});
    EXPECT_FALSE(run["fixed"].AsBool(true)) << run.Dump();
    Json press = Ok({"press", "0"});
    EXPECT_EQ(press["typed"].AsString().find("<2026-12-16>"), std::string::npos) << press.Dump();
    Ok({"stop"});
    EXPECT_EQ(Ok({"hw"})["gps"]["open_by"].Size(), 0u) << "the shutdown closes the GPS device";
}

TEST_F(EmulatorInstruments, SoundsListTheBeepsOfEachScan) {
    StartedHandheld();
    Ok({"tag", "add", kTag});
    Ok({"press", "0"});
    Ok({"tag", "clear"});
    Ok({"press", "0"});
    Json sounds = Ok({"sounds"});
    // A good read beeps once; a read without a tag beeps twice (the defaults keep both on).
    std::vector<std::string> names;
    for (const auto& s : sounds["sounds"].AsArray()) {
        names.push_back(s["name"].AsString());
        EXPECT_EQ(s["program"].AsString(), "Tagwright.exe") << sounds.Dump();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MB_ICONASTERISK", "MB_ICONEXCLAMATION", "MB_ICONEXCLAMATION"}))
        << sounds.Dump();
    const auto& list = sounds["sounds"].AsArray();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_GE(list[2]["tick"].AsInt() - list[1]["tick"].AsInt(), 250) << "the warning beeps are 250 ms apart";
    Ok({"stop"});
}

TEST_F(EmulatorInstruments, APressWhileSuspendedIsRefusedAtOnce) {
    StartedHandheld();
    SendTagwrightBack();
    Ok({"tag", "add", kTag});
    Json down = Ok({"power", "unattended"});
    EXPECT_TRUE(down["handled"].AsBool()) << down.Dump();
    EXPECT_FALSE(down["module"]["powered"].AsBool(true)) << down.Dump();
    Json press;
    auto took = Took([&] { press = Ok({"press", "0"}); });
    EXPECT_LT(took, kPromptly) << press.Dump();
    EXPECT_EQ(press["outcome"].AsString(), "refused-suspended") << press.Dump();
    EXPECT_EQ(press["events"].Size(), 0u) << press.Dump();
    EXPECT_EQ(press["typed"].AsString(), "");
    Json up = Ok({"power", "on"});
    EXPECT_TRUE(up["module"]["asleep"].AsBool()) << up.Dump();
    EXPECT_EQ(Ok({"press", "0"})["typed"].AsString(), kTag);
    Ok({"stop"});
}

TEST_F(EmulatorInstruments, PowerTransitionsReturnOnceTheProgramHandledThem) {
    Ok({"init"});
    Ok({"install", "--answer", "YES"});
    Ok({"reg", "set", "HKLM\\Software\\Corvane\\Tagwright", "PowerDownInSuspend", "dword", "0"});
    ASSERT_EQ(Ok({"start"})["state"].AsString(), "running");
    EXPECT_EQ(Ok({"hw"})["unattended_mode"]["held_by"].Size(), 0u) << "not taken with the setting off";
    // Each row: the power command; the module stays powered and asleep whatever comes.
    const std::vector<std::string> rows[] = {
        {"power", "unattended"},
        {"power", "on"},
        {"power", "raw", "0c 00 00 00"},  // too short: the power watch makes itself a new queue
        {"power", "unattended"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Json(Json::Array(row.begin(), row.end())).Dump());
        Json power;
        auto took = Took([&] { power = Ok(row); });
        EXPECT_LT(took, kPromptly) << power.Dump();
        EXPECT_TRUE(power["handled"].AsBool()) << power.Dump();
        EXPECT_EQ(power["queues"].AsInt(), 1) << power.Dump();
        EXPECT_TRUE(power["module"]["powered"].AsBool()) << power.Dump();
        EXPECT_TRUE(power["module"]["asleep"].AsBool()) << power.Dump();
    }
    Json log_document = Ok({"log"});
    const auto& log = log_document["lines"].AsArray();
    EXPECT_NE(std::find(log.begin(), log.end(), Json("ERROR in Power watch thread: Size of message = 4\r\n")),
              log.end());
    Ok({"stop"});
}

TEST_F(EmulatorInstruments, RefusedActionsSayWhy) {
    Ok({"init"});
    Ok({"install", "--answer", "YES"});
    // The command, the state it is made in, and the reason its error ends with.
    const auto refused = [](const std::vector<std::string>& args, const std::string& reason) {
        EmuRun run = Emu(args);
        EXPECT_EQ(run.status, 1) << Describe(run);
        EXPECT_TRUE(run.json["error"].AsString().ends_with(reason)) << reason << "\n" << Describe(run);
    };
    refused({"tap", "1051"}, "no program is running");  // the home screen has no window
    ASSERT_EQ(Ok({"start"})["state"].AsString(), "running");
    refused({"tap", "9999"}, "no such control 9999");
    refused({"tab", "2"}, "no sheet open");
    refused({"answer", "OK"}, "no box open");
    Ok({"tap", "1051"});
    Ok({"tab", "3"});
    // The data format page with format 0: the element lists are hidden, their labels disabled.
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } rows[] = {
        {{"tap", "1502"}, "control 1502 is disabled"},
        {{"pick", "1503", "1"}, "control 1503 is hidden"},
        {{"tab", "7"}, "the sheet has no tab 7 (it has 4)"},
        {{"pick", "1501", "99"}, "list 1501 has no entry 99 (it has 8)"},
        {{"pick", "1508", "0"}, "control 1508 is no list"},
    };
    for (const auto& row : rows) refused(row.args, row.reason);
    Ok({"ok"});
    Ok({"stop"});
}

TEST_F(EmulatorInstruments, FilesOfTheHandheldByCePath) {
    StartedHandheld();
    Json windows = Ok({"files", "ls", "\\Windows"});
    std::vector<std::string> names;
    for (const auto& e : windows["entries"].AsArray()) names.push_back(e["name"].AsString());
    for (const char* name : {"StartUp", "TagLexicon_0409.dll", "TagTrigger.exe", "Tagwright.exe"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " in " << windows.Dump();

    // Start with the device: the main status dialog's check box writes the shortcut.
    Ok({"tap", "1055"});
    Json startup = Ok({"files", "ls", "/Windows/StartUp"});
    ASSERT_EQ(startup["entries"].Size(), 1u) << startup.Dump();
    std::string shortcut = "\\Windows\\StartUp\\" + startup["entries"].AsArray()[0]["name"].AsString();
    Json content = Ok({"files", "get", shortcut});
    EXPECT_NE(content["content"].AsString().find("Tagwright.exe"), std::string::npos) << content.Dump();

    const std::filesystem::path host = std::filesystem::path(std::getenv("TAGWRIGHT_DEVICE")).parent_path() /
                                       ("files-test-" + std::to_string(getpid()));
    Ok({"files", "get", "\\Windows\\TagLexicon_0409.dll", host.string()});
    EXPECT_EQ(Emu({"files", "get", "\\Windows\\TagLexicon_0409.dll"}).status, 1) << "no binary as text";
    Ok({"files", "mkdir", "\\Temp"});
    Json put = Ok({"files", "put", host.string(), "\\Temp\\copy.dll"});
    Json dll = Ok({"files", "ls", "\\Windows\\TagLexicon_0409.dll"});
    ASSERT_EQ(dll["entries"].Size(), 1u) << dll.Dump();
    EXPECT_EQ(put["size"].AsInt(), dll["entries"].AsArray()[0]["size"].AsInt()) << put.Dump();
    EXPECT_EQ(Emu({"files", "rm", "\\Temp"}).status, 1) << "a folder that is not empty stays";
    Ok({"files", "rm", "\\Temp\\copy.dll"});
    Ok({"files", "rm", "\\Temp"});
    EXPECT_EQ(Emu({"files", "ls", "\\Temp"}).status, 1);
    std::filesystem::remove(host);
    Ok({"stop"});
}

// Removing the device directory ends the handheld's programs, a Tagwright that waits in a
// message box and the listener included, and leaves no defunct process.
TEST_F(EmulatorInstruments, RemovingTheDeviceDirectoryEndsEverythingOnIt) {
    Ok({"init"});
    Ok({"install", "--answer", "YES"});
    Ok({"hw", "fault", "power-level"});
    Json start = Ok({"start"});
    ASSERT_EQ(start["state"].AsString(), "message-box") << start.Dump();
    std::vector<int> pids;
    for (const auto& run : hostce::ProgramRuns())
        if (run.state == hostce::RunState::Running) pids.push_back(run.pid);
    auto listener = Ok({"events"})["listener"];
    ASSERT_TRUE(listener.IsInteger());
    pids.push_back(int(listener.AsInt()));
    ASSERT_GE(pids.size(), 3u) << "the home screen, Tagwright and the listener";

    std::filesystem::remove_all(std::getenv("TAGWRIGHT_DEVICE"));
    // Gone, not defunct: /proc keeps a defunct process's entry until it is reaped.
    auto gone = [](int pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); };
    for (int pid : pids)
        EXPECT_TRUE(testing_support::PollUntil([&] { return gone(pid); }, std::chrono::milliseconds(20)))
            << "pid " << pid << " is left";
}

}  // namespace
}  // namespace emulator_test
