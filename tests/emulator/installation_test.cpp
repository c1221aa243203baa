// Installation, removal and reboot through the emulator, each command its own process: every
// path of the installer hooks' life, the pod check, and a reboot that starts Tagwright.
#include <filesystem>

#include <windows.h>

#include "emulator_fixture.h"
#include "hostce/ce_paths.h"
#include "support/recorded_lines.h"
#include "support/registry_values.h"

namespace emulator_test {
namespace {

using emulator::Json;
using testing_support::Lines;

constexpr char16_t kSerialKey[] = u"Drivers\\BuiltIn\\Serial3";
constexpr char kShortcut[] = "\\Windows\\Start Menu\\Programs\\Tagwright.lnk";
// Compared as a whole, so the line breaks and the double spaces in these texts count.
constexpr char kQuestion[] =
    "The Tagwright utility is about to be installed. A reboot will be required. Press\n'Yes' to reboot,\n'No' to "
    "reboot later, or\n'Cancel' to cancel this installation.";
constexpr char kNoPod[] = "An RFID pod is not installed.  This application will not be installed.";
constexpr char kRebootQuestion[] = "A reboot is required.  Do you want to reboot now?";

// The steps of an installation in the order they are reported; the tests put the hooks' lines
// before and after them.
const Lines kPlaced = {
    "placed \\Program Files\\Tagwright\\Tagwright.exe", "placed \\Windows\\Tagwright.exe",
    "placed \\Windows\\TagTrigger.exe",                 "placed \\Windows\\TagLexicon_0409.dll",
    "placed \\Windows\\Start Menu\\Programs\\Tagwright.lnk",
};
// The same five files as in kPlaced, then the program's folder, which can go once its file is out.
// kPlaced has no line for the folder.
const Lines kRemoved = {
    "removed \\Program Files\\Tagwright\\Tagwright.exe", "removed \\Windows\\Tagwright.exe",
    "removed \\Windows\\TagTrigger.exe",                 "removed \\Windows\\TagLexicon_0409.dll",
    "removed \\Windows\\Start Menu\\Programs\\Tagwright.lnk", "removed \\Program Files\\Tagwright",
};

// Appends the parts in the order given, so a test can write the expected steps as single lines
// around kPlaced and kRemoved.
Lines Joined(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Lines Strings(const Json& array) {
    Lines lines;
    for (const auto& item : array.AsArray()) lines.push_back(item.AsString());
    return lines;
}

// "started program <pid> <path>" loses its pid.
Lines WithoutPids(Lines steps) {
    // The prefix is 16 characters long, so the search from index 16 finds the space after the pid.
    // "started program 123 \\Program Files\\x.exe" becomes "started program \\Program
    // Files\\x.exe"; the space inside the path stays, as it comes later.
    for (auto& step : steps)
        if (step.rfind("started program ", 0) == 0) step = "started program " + step.substr(step.find(' ', 16) + 1);
    return steps;
}

// Formats a value under HKEY_LOCAL_MACHINE together with its type, whatever that type is, so a
// comparison with the result checks both. A value that cannot be read gives "absent", which keeps
// "not written" apart from a written 0.
std::string Dword(const char16_t* key, const char16_t* name) {
    auto value = testing_support::GetValue(HKEY_LOCAL_MACHINE, key, name);
    if (!value) return "absent";
    return hostce::registry::FormatValue(value->type, value->data);
}

// The same read as Dword, under a name that fits string values at the call.
std::string Text(const char16_t* key, const char16_t* name) { return Dword(key, name); }

// Looks at the host's file system, not through the emulator, and is true for folders as well as
// files. The path must be one that CePathToHost can convert, since its result is dereferenced
// unchecked.
bool Placed(const char16_t* path) { return std::filesystem::exists(*hostce::CePathToHost(path)); }

// Counts the listed runs in whatever state, so 0 says that no Tagwright run is on record, not just
// that none is running now.
int TagwrightRuns() {
    int runs = 0;
    for (const auto& run : hostce::ProgramRuns()) runs += run.name == "Tagwright.exe";
    return runs;
}

class EmulatorInstallation : public EmulatorTest {
protected:
    // init, then an installation answered Yes: installed, rebooted, the driver up.
    static void Installed() {
        Ok({"init"});
        Json install = Ok({"install", "--answer", "YES"});
        // A failed ASSERT leaves this helper but not the test that called it, so later failures in
        // that test may merely follow from this one.
        ASSERT_EQ(install["installer"]["state"].AsString(), "reset") << install.Dump();
    }

    // The home screen's view: the four entries ("-" for none) and its signals.
    static std::pair<Lines, int64_t> Home() {
        Json home = Ok({"home"});
        Lines entries;
        // "-" stands for a value that is no string, while an entry that was cleared comes out as
        // "". The tests rely on the difference to tell an untouched entry from a removed one.
        for (const auto& e : home["entries"].AsArray()) entries.push_back(e["value"].IsString() ? e["value"].AsString() : "-");
        return {entries, home["signals"].AsInt(-1)};
    }
};

TEST_F(EmulatorInstallation, DriverOffAndYesRegistersEverythingAndRebootsWithoutStartingTagwright) {
    Ok({"init"});
    // Without --answer the command returns while the question is still open, so the box can be
    // checked before `answer` continues the same installation.
    Json install = Ok({"install"});
    ASSERT_EQ(install["installer"]["state"].AsString(), "message-box") << install.Dump();
    ASSERT_EQ(install["boxes"].Size(), 1u) << install.Dump();
    EXPECT_EQ(install["boxes"].AsArray()[0]["text"].AsString(), kQuestion);
    EXPECT_EQ(install["boxes"].AsArray()[0]["caption"].AsString(), "Tagwright Install");

    Json answer = Ok({"answer", "YES"});
    EXPECT_EQ(answer["installer"]["state"].AsString(), "reset") << answer.Dump();
    // The boxes of the whole flow: the question, now answered.
    ASSERT_EQ(answer["boxes"].Size(), 1u) << answer.Dump();
    EXPECT_EQ(answer["boxes"].AsArray()[0]["text"].AsString(), kQuestion);
    EXPECT_EQ(answer["boxes"].AsArray()[0]["answer"].AsString(), "YES");
    // The list begins with the return of Install_Init, as the call itself was reported before the
    // box. It ends with the call of Install_Exit and no return line, because this path ends in the
    // reset.
    EXPECT_LINES(Strings(answer["steps"]),
                 Joined({{"Install_Init returned codeINSTALL_INIT_CONTINUE"}, kPlaced, {"calling Install_Exit"}}),
                 "the installation's steps after the answer");
    EXPECT_EQ(answer["boot"]["serial_driver"].AsString(), "up") << answer.Dump();
    // Exactly one program comes up with the boot, so the installation has not made Tagwright start
    // with the device.
    ASSERT_EQ(answer["boot"]["started"].Size(), 1u) << answer.Dump();
    EXPECT_EQ(answer["boot"]["started"].AsArray()[0]["program"].AsString(), "\\Windows\\REVozo.exe");
    EXPECT_FALSE(answer["tagwright"].IsObject()) << "Tagwright started: " << answer.Dump();
    EXPECT_EQ(TagwrightRuns(), 0);

    EXPECT_EQ(Dword(kSerialKey, u"Enable"), "REG_DWORD 0x00000001 (1)");
    EXPECT_EQ(Dword(kSerialKey, u"AltOpen"), "REG_DWORD 0x00000001 (1)");
    EXPECT_EQ(Dword(u"Drivers\\BuiltIn\\NAND_OS", u"CVCabDone"), "REG_DWORD 0x00000001 (1)");
    // Five characters and the terminator at two bytes each: (5 + 1) * 2 = 12.
    EXPECT_EQ(Text(u"Software\\Corvane\\Tagwright", u"Version"), "REG_SZ \"1.0.3\" [12 bytes]");
    // The reset came before the signal: the home screen read its entries as it started.
    EXPECT_EQ(Home(), std::make_pair(Lines{"-", "-", "-", kShortcut}, int64_t(0)));

    // The start works at once because the reset has already brought the serial driver up; after
    // the answer No it takes a reboot first.
    Json start = Ok({"start"});
    EXPECT_EQ(start["state"].AsString(), "running") << start.Dump();
    Ok({"stop"});
}

TEST_F(EmulatorInstallation, DriverOffAndNoNeitherRebootsNorStartsAndTheModuleWaitsForTheReboot) {
    Ok({"init"});
    Json install = Ok({"install", "--answer", "NO"});
    EXPECT_EQ(install["installer"]["state"].AsString(), "done") << install.Dump();
    // Unlike the path with the reset, Install_Exit returns here and the installation reaches its
    // last step.
    EXPECT_LINES(Strings(install["steps"]),
                 Joined({{"calling Install_Init (previously installed: no)",
                          "Install_Init returned codeINSTALL_INIT_CONTINUE"},
                         kPlaced,
                         {"calling Install_Exit", "Install_Exit returned codeINSTALL_EXIT_DONE", "installation complete"}}),
                 "the installation's steps");
    // Has is checked as well as IsNull, so the key must be in the answer with a null value; a
    // missing key does not pass.
    EXPECT_TRUE(install.Has("boot") && install["boot"].IsNull()) << install.Dump();
    EXPECT_TRUE(install.Has("tagwright") && install["tagwright"].IsNull()) << install.Dump();
    EXPECT_EQ(TagwrightRuns(), 0);
    // The registry already enables the driver, although the driver itself is not up until the
    // reboot below.
    EXPECT_EQ(Dword(kSerialKey, u"Enable"), "REG_DWORD 0x00000001 (1)");
    // No reset came between, so the one signal for the new entry still shows in the count; after
    // the answer Yes it is 0.
    EXPECT_EQ(Home(), std::make_pair(Lines{"-", "-", "-", kShortcut}, int64_t(1)));

    // "COM3:" comes up only with a boot.
    Json start = Ok({"start"});
    ASSERT_EQ(start["state"].AsString(), "message-box") << start.Dump();
    Ok({"answer", "OK"});
    // The same start that ended in a box succeeds after this, with nothing but the reboot between
    // the two.
    Json reboot = Ok({"reboot"});
    EXPECT_EQ(reboot["boot"]["serial_driver"].AsString(), "up") << reboot.Dump();
    EXPECT_EQ(Ok({"start"})["state"].AsString(), "running");
    Ok({"stop"});
}

TEST_F(EmulatorInstallation, CancelPlacesNothingAndWritesTheDoneMark) {
    Ok({"init"});
    Json install = Ok({"install", "--answer", "CANCEL"});
    EXPECT_EQ(install["installer"]["state"].AsString(), "cancelled") << install.Dump();
    EXPECT_LINES(Strings(install["steps"]),
                 (Lines{"calling Install_Init (previously installed: no)",
                        "Install_Init returned codeINSTALL_INIT_CANCEL", "installation cancelled: nothing placed"}),
                 "the installation's steps");
    EXPECT_FALSE(Placed(u"\\Program Files\\Tagwright"));
    EXPECT_FALSE(Placed(u"\\Windows\\Tagwright.exe"));
    // "absent" and not 0: a cancelled installation leaves the driver's setting unwritten.
    EXPECT_EQ(Dword(kSerialKey, u"Enable"), "absent");
    // The mark is the same as after an installation answered Yes, so it does not tell whether
    // anything was placed.
    EXPECT_EQ(Dword(u"Drivers\\BuiltIn\\NAND_OS", u"CVCabDone"), "REG_DWORD 0x00000001 (1)");
    EXPECT_EQ(Emu({"start"}).status, 1) << "nothing to start";
}

TEST_F(EmulatorInstallation, WithoutAPodNothingIsPlaced) {
    Ok({"init"});
    // Has to come before the installation, whose pod check reads this state.
    Ok({"hw", "pod", "00"});
    // The refusal's box offers OK alone: an answer for questions does not close it.
    Json install = Ok({"install", "--answer", "YES"});
    ASSERT_EQ(install["installer"]["state"].AsString(), "message-box") << install.Dump();
    ASSERT_EQ(install["boxes"].Size(), 1u) << install.Dump();
    EXPECT_EQ(install["boxes"].AsArray()[0]["text"].AsString(), kNoPod);
    // The whole array is compared, so a second debug line would fail as well.
    EXPECT_EQ(install["debug"], Json(Json::Array{Json("RFID pod not found\r\n")})) << install.Dump();
    Json answer = Ok({"answer", "OK"});
    EXPECT_EQ(answer["installer"]["state"].AsString(), "cancelled") << answer.Dump();
    EXPECT_FALSE(Placed(u"\\Program Files\\Tagwright"));
    EXPECT_FALSE(Placed(u"\\Windows\\Tagwright.exe"));
    EXPECT_FALSE(Placed(u"\\Windows\\TagTrigger.exe"));
    EXPECT_EQ(Dword(kSerialKey, u"Enable"), "absent");
    // The fourth entry is "-" and not "", and no signal was counted: the refusal leaves the home
    // screen's entries alone.
    EXPECT_EQ(Home(), std::make_pair(Lines{"-", "-", "-", "-"}, int64_t(0)));
}

TEST_F(EmulatorInstallation, DriverOnWithoutAPreviousInstallationAsksNothingAndStartsTagwright) {
    Ok({"init"});
    // Enables the driver by hand, and the reboot brings it up. That gives a driver that is on
    // without the files or the record of an earlier installation.
    Ok({"reg", "set", "HKLM\\Drivers\\BuiltIn\\Serial3", "Enable", "dword", "1"});
    Ok({"reboot"});
    Json install = Ok({"install"});
    EXPECT_EQ(install["installer"]["state"].AsString(), "done") << install.Dump();
    EXPECT_EQ(install["boxes"].Size(), 0u) << install.Dump();
    // The hooks' lines only: the Tagwright they started writes its own meanwhile.
    EXPECT_EQ(install["debug"], Json(Json::Array{Json("Else...\r\n")})) << install.Dump();
    // The pid in the "started program" step differs from run to run, so it is cut out before the
    // comparison.
    EXPECT_LINES(WithoutPids(Strings(install["steps"])),
                 Joined({{"calling Install_Init (previously installed: no)",
                          "Install_Init returned codeINSTALL_INIT_CONTINUE"},
                         kPlaced,
                         {"calling Install_Exit", "Install_Exit returned codeINSTALL_EXIT_DONE",
                          "started program \\Program Files\\Tagwright\\Tagwright.exe", "installation complete"}}),
                 "the installation's steps");
    EXPECT_EQ(install["tagwright"]["state"].AsString(), "running") << install.Dump();
    EXPECT_EQ(Home(), std::make_pair(Lines{"-", "-", "-", kShortcut}, int64_t(1)));
    Ok({"stop"});
}

TEST_F(EmulatorInstallation, AReinstallationKeepsTheDriverOnAsksNothingAndStartsTagwright) {
    Installed();
    // The reset in Installed has left the driver up, so this run takes the path without a
    // question, with a removal in the middle.
    Json install = Ok({"install"});
    EXPECT_EQ(install["installer"]["state"].AsString(), "done") << install.Dump();
    EXPECT_EQ(install["boxes"].Size(), 0u) << "a question during a reinstallation: " << install.Dump();
    // The order matters: Install_Init agrees first, then the old installation is removed with both
    // of its hooks, and the new files are placed after that.
    EXPECT_LINES(WithoutPids(Strings(install["steps"])),
                 Joined({{"calling Install_Init (previously installed: yes)",
                          "Install_Init returned codeINSTALL_INIT_CONTINUE", "removing the previous installation",
                          "calling Uninstall_Init", "Uninstall_Init returned codeUNINSTALL_INIT_CONTINUE"},
                         kRemoved,
                         {"calling Uninstall_Exit", "Uninstall_Exit returned codeUNINSTALL_EXIT_DONE"},
                         kPlaced,
                         {"calling Install_Exit", "Install_Exit returned codeINSTALL_EXIT_DONE",
                          "started program \\Program Files\\Tagwright\\Tagwright.exe", "installation complete"}}),
                 "the reinstallation's steps");
    EXPECT_FALSE(install["boot"].IsObject()) << install.Dump();
    EXPECT_EQ(install["tagwright"]["state"].AsString(), "running") << install.Dump();
    // A removal on its own sets this value to 0, so the 1 here shows that the installation leaves
    // the driver enabled after the removal inside it.
    EXPECT_EQ(Dword(kSerialKey, u"Enable"), "REG_DWORD 0x00000001 (1)");
    // The removal's entry cleared, the installation's written again: one signal each.
    EXPECT_EQ(Home(), std::make_pair(Lines{"-", "-", "-", kShortcut}, int64_t(2)));
    Ok({"stop"});
}

TEST_F(EmulatorInstallation, ARemovalClearsEachEntryOfOursSwitchesTheDriverOffAndOffersTheReboot) {
    Installed();
    // App1 holds another program's shortcut, which must survive, and App2 a second copy of ours.
    // With the installation's own entry in the fourth place, the removal has two entries to clear.
    Ok({"reg", "set", "HKLM\\Software\\Corvane\\REVozo\\Apps", "App1", "sz", "\\Windows\\Start Menu\\Programs\\Calendar.lnk"});
    Ok({"reg", "set", "HKLM\\Software\\Corvane\\REVozo\\Apps", "App2", "sz", kShortcut});
    Json uninstall = Ok({"uninstall"});
    ASSERT_EQ(uninstall["installer"]["state"].AsString(), "message-box") << uninstall.Dump();
    EXPECT_LINES(Strings(uninstall["steps"]),
                 Joined({{"calling Uninstall_Init", "Uninstall_Init returned codeUNINSTALL_INIT_CONTINUE"}, kRemoved,
                         {"calling Uninstall_Exit"}}),
                 "the removal's steps");
    ASSERT_EQ(uninstall["boxes"].Size(), 1u) << uninstall.Dump();
    EXPECT_EQ(uninstall["boxes"].AsArray()[0]["text"].AsString(), kRebootQuestion);
    EXPECT_EQ(uninstall["boxes"].AsArray()[0]["caption"].AsString(), "Tagwright Uninstall");
    // The driver is switched off in the registry while the question is still open, so the answer
    // decides about the reboot and not about this value.
    EXPECT_EQ(Dword(kSerialKey, u"Enable"), "REG_DWORD 0x00000000 (0)");
    // The foreign entry stays, the second and fourth are cleared to "", and the third was never
    // written. Two cleared entries give two signals.
    EXPECT_EQ(Home(), std::make_pair(Lines{"\\Windows\\Start Menu\\Programs\\Calendar.lnk", "", "-", ""}, int64_t(2)));

    Json answer = Ok({"answer", "NO"});
    EXPECT_EQ(answer["installer"]["state"].AsString(), "done") << answer.Dump();
    EXPECT_FALSE(answer["boot"].IsObject()) << answer.Dump();
    // The two signals for the cleared entries and one more after the answer: 2 + 1 = 3.
    EXPECT_EQ(Home().second, 3) << "the closing signal";
    // The driver goes off with the next boot.
    EXPECT_EQ(Ok({"reboot"})["boot"]["serial_driver"].AsString(), "off");
}

TEST_F(EmulatorInstallation, ARemovalAnsweredYesResetsTheHandheld) {
    Installed();
    Json uninstall = Ok({"uninstall", "--answer", "YES"});
    EXPECT_EQ(uninstall["installer"]["state"].AsString(), "reset") << uninstall.Dump();
    EXPECT_EQ(uninstall["boot"]["serial_driver"].AsString(), "off") << uninstall.Dump();
    // The entry is cleared as in the removal answered No, but the reset came after its signal and
    // the count is 0 again.
    EXPECT_EQ(Home(), std::make_pair(Lines{"-", "-", "-", ""}, int64_t(0)));
    EXPECT_EQ(Emu({"uninstall"}).status, 1) << "nothing left to remove";
}

TEST_F(EmulatorInstallation, ARebootStartsTagwrightWhenItStartsWithTheDeviceAndTheScanButtonWorks) {
    Installed();
    // Kept to tell the run before the reboot from the one the reboot starts.
    int first = int(Ok({"start"})["pid"].AsInt());
    Ok({"tap", "1055"});  // start when the device starts
    Json reboot = Ok({"reboot"});
    bool ended_first = false;
    // The list may name other programs too, so the loop looks for the first Tagwright's pid among
    // them.
    for (const auto& e : reboot["ended"].AsArray()) ended_first |= e["pid"].AsInt() == first;
    EXPECT_TRUE(ended_first) << reboot.Dump();
    // Died and not Ended: the reboot does not take the program through the shutdown that a stop
    // does.
    EXPECT_EQ(FindRun(hostce::ProgramRuns(), first)->state, hostce::RunState::Died);
    // No start command was given since the reboot, so a running Tagwright here comes from the boot
    // itself.
    ASSERT_EQ(reboot["tagwright"]["state"].AsString(), "running") << reboot.Dump();
    EXPECT_NE(reboot["tagwright"]["pid"].AsInt(), first);

    Ok({"tag", "add", kTag});
    SendTagwrightBack();
    // Goes through a whole read, from the button to the typed tag, to show that the run started by
    // the boot works and is not merely present.
    Json press = Ok({"press", "0"});
    EXPECT_EQ(press["typed"].AsString(), kTag) << press.Dump();
    Json stop = Ok({"stop"});
    EXPECT_EQ(stop["program"]["exit_code"].AsInt(-1), 0) << stop.Dump();
}

}  // namespace
}  // namespace emulator_test
