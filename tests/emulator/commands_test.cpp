// The emulator's answers to bad input and to a device it must not reset.
#include <filesystem>
#include <fstream>

#include "emulator_fixture.h"

namespace emulator_test {
namespace {

using emulator::Json;
using EmulatorCommands = EmulatorTest;

// The rows share one handheld, fresh from init, with nothing installed, no tag in the field and no
// program running. That state is what turns well-formed requests such as start, stop or answer OK
// into status 1, so a new row must not change the device for the rows after it.
TEST_F(EmulatorCommands, BadInputAndImpossibleRequestsFailClearly) {
    Ok({"init"});
    // Each row: the command, its exit status (2 bad input, 1 not possible now).
    const struct {
        std::vector<std::string> args;
        int status;
    } rows[] = {
        {{"bogus"}, 2},
        {{"press", "4"}, 2},
        {{"press", "x"}, 2},
        {{"press", "0", "--hold"}, 2},
        {{"answer", "MAYBE"}, 2},
        {{"install", "--answer", "MAYBE"}, 2},
        {{"install", "--answer", "OK"}, 2},
        {{"uninstall", "now"}, 2},
        {{"reboot", "now"}, 2},
        {{"hw", "pod"}, 2},
        {{"hw", "pod", "6"}, 2},
        {{"hw", "pod", "6D6D"}, 2},
        {{"hw", "battery", "00"}, 2},
        {{"hw", "region", "256"}, 2},
        {{"hw", "size", "18", "2"}, 2},  // the power level's size is the module's own
        {{"hw", "size", "49", "5"}, 2},
        {{"hw", "fault", "bogus"}, 2},
        {{"hw", "fault", "param"}, 2},
        {{"hw", "fault", "wake", "--status", "1"}, 2},  // 1 is success
        {{"clock", "set", "2026-02-30", "10:00:00"}, 2},
        {{"clock", "set", "2026-02-28", "24:00:00"}, 2},
        {{"clock", "stop"}, 2},
        {{"gps", "fix", "1", "2", "--only", "height"}, 2},
        {{"files", "get"}, 2},
        {{"files", "ls", "Windows"}, 2},  // not a CE path
        {{"files", "ls", "\\Nothing"}, 1},
        {{"files", "rm", "\\Windows"}, 1},  // a folder that is not empty
        {{"tag", "frob"}, 2},
        {{"tag", "add"}, 2},
        {{"reg", "get", "HKXX\\Software"}, 2},
        {{"reg", "set", "HKLM\\Software\\X", "V", "dword", "ten"}, 2},
        {{"gps", "fix", "nan", "8"}, 2},
        {{"gps", "fix", "47", "inf"}, 2},
        {{"start"}, 1},      // not installed yet
        {{"uninstall"}, 1},  // nothing to remove
        {{"stop"}, 1},
        {{"tap", "1052"}, 1},
        {{"answer", "OK"}, 1},
        {{"tag", "remove", "E200"}, 1},
        {{"reg", "get", "HKLM\\Software\\Nothing"}, 1},
    };
    // The failure label takes the first two words of a row at most, so "hw pod 6" is reported as
    // "hw pod".
    for (const auto& row : rows) {
        EmuRun run = Emu(row.args);
        std::string what = row.args[0] + (row.args.size() > 1 ? " " + row.args[1] : "");
        EXPECT_EQ(run.status, row.status) << what << "\n" << Describe(run);
        // AsBool gets true as its fallback, so a document without "ok" fails here instead of
        // passing for a refusal.
        EXPECT_FALSE(run.json["ok"].AsBool(true)) << what << "\n" << Describe(run);
        EXPECT_FALSE(run.json["error"].AsString().empty()) << what << "\n" << Describe(run);
    }
}

// Three stages on one directory: a file that is no part of a handheld, a handheld holding data,
// and one with programs running.
TEST_F(EmulatorCommands, InitResetsADeviceButRefusesAForeignOrBusyDirectory) {
    const std::filesystem::path dir = std::getenv("TAGWRIGHT_DEVICE");
    std::ofstream(dir / "notes.txt") << "not a handheld";
    EmuRun foreign = Emu({"init"});
    EXPECT_EQ(foreign.status, 1) << Describe(foreign);
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
    // Only with the foreign file gone may the plain init below succeed.
    std::filesystem::remove(dir / "notes.txt");

    Ok({"init"});
    Ok({"tag", "add", kTag});
    // The tag and the registry value lie in different stores, and the reset has to empty both: the
    // list drops to 0 and the key itself is gone, so reg get ends with 1.
    Ok({"reg", "set", "HKLM\\Software\\Corvane\\Tagwright", "ScanButton", "dword", "2"});
    Ok({"init", "--reset"});
    EXPECT_EQ(Ok({"tag", "list"})["tags"].Size(), 0u);
    EXPECT_EQ(Emu({"reg", "get", "HKLM\\Software\\Corvane\\Tagwright"}).status, 1);

    Ok({"install", "--answer", "YES"});
    Json start = Ok({"start"});
    // Even --reset is refused while programs run, and the counts below show that the refusal left
    // both of them alive.
    EmuRun busy = Emu({"init", "--reset"});
    EXPECT_EQ(busy.status, 1) << Describe(busy);
    Json screen = Ok({"screen"});
    ASSERT_EQ(ProgramsNamed(screen, "Tagwright.exe"), 1u) << "init disturbed the running program";
    EXPECT_EQ(ProgramsNamed(screen, "REVozo.exe"), 1u);
    Ok({"stop"});
}

TEST_F(EmulatorCommands, InitMakesTheDeviceDirectoryPrivateAndItStaysSo) {
    const std::filesystem::path dir = std::getenv("TAGWRIGHT_DEVICE");
    auto mode = [](const std::filesystem::path& path) {
        // The mask keeps the nine permission bits, so set-id and sticky bits do not enter the
        // comparison.
        return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
    };
    const auto kPrivate = std::filesystem::perms::owner_all;
    // The directory starts as 0755, so init has to take rights away from one that exists already,
    // down to 0700.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                          std::filesystem::perms::others_exec);
    Ok({"init"});
    EXPECT_EQ(mode(dir), kPrivate);
    const std::filesystem::path fresh = dir / "new" / "handheld";
    // Emu reads the variable at each call, so this sends the next init to a path whose last two
    // levels do not exist yet. The old value must be back before the commands that follow.
    setenv("TAGWRIGHT_DEVICE", fresh.c_str(), 1);
    Ok({"init"});
    setenv("TAGWRIGHT_DEVICE", dir.c_str(), 1);
    EXPECT_EQ(mode(fresh), kPrivate);

    Ok({"init", "--reset"});
    Ok({"install", "--answer", "YES"});
    ASSERT_EQ(Ok({"start"})["state"].AsString(), "running");
    Ok({"press", "0"});
    Ok({"stop"});
    // Checked again after a reset, an installation, a run and a press have all worked in the
    // directory.
    EXPECT_EQ(mode(dir), kPrivate);
}

}  // namespace
}  // namespace emulator_test
