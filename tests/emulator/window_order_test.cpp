// The handheld's windows in one order, through the emulator: the window in front takes the
// scan's keys, Tagwright types nothing into its own windows, its title bar's X sends it behind
// the home screen (which shows its entries), a covered control cannot be tapped, and a start
// brings a running Tagwright to the front.
#include "emulator_fixture.h"

namespace emulator_test {
namespace {

using emulator::Json;

constexpr char kSettingsKey[] = "HKLM\\Software\\Corvane\\Tagwright";

class EmulatorWindowOrder : public EmulatorTest {
protected:
    static std::string InFront() {
        Json screen = Ok({"screen"});
        return screen["screen"]["in_front"]["program"].AsString();
    }
    static void SetDword(const char* name, int value) {
        Ok({"reg", "set", kSettingsKey, name, "dword", std::to_string(value)});
    }
    // The home screen's window as the screen lists it.
    static Json HomeWindow() {
        Json screen = Ok({"screen"});
        for (const auto& program : screen["screen"]["programs"].AsArray())
            if (program["name"].AsString() == "REVozo.exe" && program["windows"].Size() > 0)
                return program["windows"].AsArray()[0];
        return Json();
    }
};

TEST_F(EmulatorWindowOrder, ScansWithTagwrightsOwnDialogInFrontTypeNothingAndChangeNothing) {
    Ok({"init"});
    Ok({"install", "--answer", "YES"});
    // A GPS position as prefix, a tab and a carriage return as suffixes: in the main status
    // dialog the space would click the focused check box, the tab move the focus on and the
    // carriage return press the focused button (the second scan's: Settings).
    SetDword("DataFormat", 7);
    SetDword("DataPrefix", 71);
    SetDword("GPSLatLongPrefix", 1);
    SetDword("DataSuffix1", 9);
    SetDword("DataSuffix2", 13);
    Ok({"start"});
    ASSERT_EQ(InFront(), "Tagwright.exe");
    Ok({"tag", "add", kTag});
    Json settings_before = Ok({"reg", "get", kSettingsKey});
    Json startup_before = Ok({"files", "ls", "\\Windows\\StartUp"});
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE("scan " + std::to_string(scan + 1));
        Json press = Ok({"press", "0"});
        ASSERT_EQ(press["scans"].Size(), 1u) << press.Dump();
        EXPECT_EQ(press["scans"].AsArray().at(0)["outcome"].AsInt(), 1) << press.Dump();
        const Json events(Json::Array{Json().Set("event", "RfidBeginScan").Set("data", 0),
                                      Json().Set("event", "RfidEndScan").Set("data", 1)});
        EXPECT_EQ(press["events"], events) << press.Dump();
        EXPECT_EQ(press["typed"].AsString(), "") << press.Dump();
    }
    Json screen = Ok({"screen"});
    EXPECT_EQ(screen["screen"]["in_front"]["program"].AsString(), "Tagwright.exe");
    EXPECT_EQ(screen.Dump().find("property sheet"), std::string::npos) << "the settings sheet stayed closed";
    EXPECT_EQ(Ok({"reg", "get", kSettingsKey})["keys"], settings_before["keys"]) << "every stored setting as it was";
    EXPECT_EQ(Ok({"files", "ls", "\\Windows\\StartUp"})["entries"], startup_before["entries"])
        << "the start-up shortcut is as it was";
    Ok({"stop"});
}

TEST_F(EmulatorWindowOrder, TheTitleBarsButtonBringsTheHomeScreenForwardWhichTakesTheKeys) {
    StartedHandheld();
    Json home = HomeWindow();
    ASSERT_FALSE(home.IsNull());
    EXPECT_GT(home["z"].AsInt(), 0) << "behind Tagwright";
    Ok({"ok"});
    EXPECT_EQ(InFront(), "REVozo.exe");
    home = HomeWindow();
    EXPECT_EQ(home["z"].AsInt(-1), 0) << home.Dump();
    EXPECT_TRUE(home["foreground"].AsBool()) << home.Dump();
    // Its four entries, Tagwright's shortcut among them after the installation.
    ASSERT_EQ(home["children"].Size(), 4u) << home.Dump();
    EXPECT_EQ(home["children"].AsArray().at(3)["text"].AsString(), "App4: \\Windows\\Start Menu\\Programs\\Tagwright.lnk");

    Ok({"tag", "add", kTag});
    EXPECT_EQ(Ok({"press", "0"})["typed"].AsString(), kTag);

    Json again = Ok({"start"});
    EXPECT_EQ(again["state"].AsString(), "brought-to-front") << again.Dump();
    EXPECT_EQ(InFront(), "Tagwright.exe");
    Ok({"stop"});
    EXPECT_EQ(InFront(), "REVozo.exe") << "with Tagwright gone the home screen is in front again";
}

TEST_F(EmulatorWindowOrder, AControlUnderTheSettingsSheetCannotBeTapped) {
    StartedHandheld();
    Ok({"tap", "1051"});
    EmuRun tap = Emu({"tap", "1052"});
    EXPECT_EQ(tap.status, 1) << Describe(tap);
    EXPECT_NE(tap.json["error"].AsString().find("control 1052 is covered by the property sheet"), std::string::npos)
        << Describe(tap);
    EXPECT_EQ(InFront(), "Tagwright.exe") << "Tagwright still runs with its sheet";
    Ok({"ok"});
    Ok({"stop"});
}

TEST_F(EmulatorWindowOrder, StartedMinimisedTagwrightRunsBehindTheHomeScreen) {
    Ok({"init"});
    Ok({"install", "--answer", "YES"});
    SetDword("StartMinimized", 1);
    EmuRun start = Emu({"start"});
    ASSERT_EQ(start.status, 0) << Describe(start);
    EXPECT_EQ(start.json["state"].AsString(), "running");
    EXPECT_EQ(InFront(), "REVozo.exe");
    Ok({"stop"});
}

}  // namespace
}  // namespace emulator_test
