// The settings sheet through the emulator, as a person would use it: a data format with the
// date as prefix, another scan button, and the test page.
#include <regex>

#include "emulator_fixture.h"

namespace emulator_test {
namespace {

using emulator::Json;

// Changes settings through emulator commands and checks what follows from them: the registry
// value, the window contents, and what a button press scans and types. OnScreen fetches a new
// screen document on each call, so a window it returned earlier does not follow later changes and
// has to be looked up again. The handheld is started first, and Tagwright is sent back before a
// press that should type, because nothing is typed while its own window is in front.
class EmulatorSettings : public EmulatorTest {
protected:
    // The first window of the running program whose class and id match, searched depth first.
    static std::optional<Json> FindWindow(const Json& windows, const std::string& cls, int id) {
        // A window is tested before its children, and the children before its next sibling.
        for (const auto& w : windows.AsArray()) {
            if (w["class"].AsString() == cls && w["id"].AsInt() == id) return w;
            if (auto found = FindWindow(w["children"], cls, id)) return found;
        }
        return std::nullopt;
    }
    // The result is returned by value because the document it was found in ends with this call.
    static std::optional<Json> OnScreen(const std::string& cls, int id) {
        Json screen = Ok({"screen"});
        for (const auto& program : screen["screen"]["programs"].AsArray())
            if (auto found = FindWindow(program["windows"], cls, id)) return found;
        return std::nullopt;
    }
};

TEST_F(EmulatorSettings, DateChosenAsPrefixIsTypedBeforeTheIdentifier) {
    StartedHandheld();
    Ok({"tap", "1051"});
    auto tabs = OnScreen("SysTabControl32", 0x3020);
    ASSERT_TRUE(tabs.has_value());
    EXPECT_EQ((*tabs)["entries"].Size(), 4u);
    EXPECT_EQ((*tabs)["selection"].AsInt(), 0);
    // Tabs count from zero, so of the four this is the last.
    Ok({"tab", "3"});
    Ok({"pick", "1501", "4"});  // "prefix + identifier"
    Ok({"pick", "1503", "7"});  // the date
    auto prefix = OnScreen("ComboBox", 1503);
    ASSERT_TRUE(prefix.has_value());
    // Read back before the sheet is closed, while the combo box still exists.
    EXPECT_EQ((*prefix)["selection"].AsInt(), 7);
    EXPECT_TRUE((*prefix)["visible"].AsBool());
    Ok({"ok"});
    EXPECT_FALSE(OnScreen("SysTabControl32", 0x3020).has_value()) << "the sheet is gone";
    SendTagwrightBack();

    Ok({"tag", "add", kTag});
    Json press = Ok({"press", "0"});
    // The day is not known in advance, so only its shape is matched, such as "<2009-03-15>". The
    // tag goes into the pattern unescaped and must hold no regex characters.
    EXPECT_TRUE(std::regex_match(press["typed"].AsString(), std::regex("<\\d{4}-\\d\\d-\\d\\d>" + std::string(kTag))))
        << press.Dump();
    Json format = Ok({"reg", "get", "HKLM\\Software\\Corvane\\Tagwright", "DataPrefix"});
    // The stored value is 68, not the list index 7 that was picked.
    EXPECT_EQ(format["value"]["value"].AsString(), "REG_DWORD 0x00000044 (68)");
    Ok({"stop"});
}

TEST_F(EmulatorSettings, AnotherScanButtonTakesOverTheScan) {
    StartedHandheld();
    Ok({"tag", "add", kTag});
    Ok({"tap", "1051"});
    Ok({"tap", "1211"});  // button 2's radio button
    Ok({"ok"});
    SendTagwrightBack();
    Json mapped = Ok({"reg", "get", "HKCU\\ControlPanel\\Keybd\\PressRelease", "CurrentScanKey"});
    EXPECT_EQ(mapped["value"]["value"].AsString(), "REG_DWORD 0x00000002 (2)");

    Json scan = Ok({"press", "2"});
    ASSERT_EQ(scan["scans"].Size(), 1u) << scan.Dump();
    EXPECT_EQ(scan["typed"].AsString(), kTag);
    // The former button must stop scanning, not merely stop typing.
    Json old = Ok({"press", "0"});
    EXPECT_EQ(old["scans"].Size(), 0u) << old.Dump();
    EXPECT_EQ(old["typed"].AsString(), "");
    Ok({"stop"});
}

TEST_F(EmulatorSettings, TestPageShowsTheHardwareButtonsScanAndTypesNothing) {
    StartedHandheld();
    Ok({"tag", "add", kTag});
    Ok({"tap", "1051"});
    Ok({"tab", "1"});
    Json press = Ok({"press", "0"});
    // The scan did run, so the empty text below means that the page kept the result.
    ASSERT_EQ(press["scans"].Size(), 1u) << press.Dump();
    EXPECT_EQ(press["typed"].AsString(), "");
    auto result = OnScreen("Edit", 1304);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ((*result)["text"].AsString(), kTag);

    Ok({"tab", "0"});
    Json in_sheet = Ok({"press", "0"});
    EXPECT_EQ(in_sheet["scans"].Size(), 1u) << in_sheet.Dump();
    EXPECT_EQ(in_sheet["typed"].AsString(), "") << "Tagwright's own sheet is in front: nothing typed into it";
    Ok({"ok"});
    SendTagwrightBack();
    // The same button types here, which shows that the empty results above came from the window in
    // front.
    EXPECT_EQ(Ok({"press", "0"})["typed"].AsString(), kTag) << "typed again once the home screen is in front";
    Ok({"stop"});
}

}  // namespace
}  // namespace emulator_test
