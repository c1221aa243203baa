// The scan button page: the radio buttons and check boxes as stored, the button chosen by
// picture or radio button (mapping and setting at once), and the feedback check boxes.
#include "pages/sheet_fixture.h"

#include "device/buttons.h"

namespace {

using namespace pages_test;

constexpr int kRadios[] = {IDC_BUTTON0_RADIO, IDC_BUTTON1_RADIO, IDC_BUTTON2_RADIO, IDC_BUTTON3_RADIO};
constexpr int kPictures[] = {IDC_BUTTON0_PICTURE, IDC_BUTTON1_PICTURE, IDC_BUTTON2_PICTURE, IDC_BUTTON3_PICTURE};

class ScanButtonPage : public SheetFixture {
protected:
    std::vector<int> RadioStates() const {
        std::vector<int> states;
        for (int id : kRadios) states.push_back(Checked(id));
        return states;
    }
};

TEST_F(ScanButtonPage, OpensWithTheStoredButtonAndFeedbackAndTheTableTexts) {
    // stored ScanButton, then the radio buttons' states
    const struct {
        uint32_t button;
        std::vector<int> radios;
    } rows[] = {
        {0, {1, 0, 0, 0}},
        {2, {0, 0, 1, 0}},
        {3, {0, 0, 0, 1}},
    };
    // BeepOnGood, BeepOnBad, VisualOnGood, VisualOnBad: the first as stored, the others set in
    // the settings record. Between them every two of the four differ in some row, so that
    // boxes showing each other's settings cannot pass.
    const std::vector<int> feedback[] = {{0, 1, 1, 0}, {0, 0, 1, 1}, {1, 0, 1, 0}};
    StoreSetting(u"BeepOnGood", 0);
    StoreSetting(u"BeepOnBad", 1);
    StoreSetting(u"VisualOnGood", 1);
    StoreSetting(u"VisualOnBad", 0);
    StartProgram();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        SetSetting(&ScanButton, row.button);
        OpenSheet();
        EXPECT_EQ(RadioStates(), row.radios);
        CloseSheet();
    }
    for (const auto& checks : feedback) {
        SCOPED_TRACE(testing::PrintToString(checks));
        SetSetting(&BeepOnGood, BOOL(checks[0]));
        SetSetting(&BeepOnBad, BOOL(checks[1]));
        SetSetting(&VisualOnGood, BOOL(checks[2]));
        SetSetting(&VisualOnBad, BOOL(checks[3]));
        OpenSheet();
        EXPECT_EQ((std::vector<int>{Checked(IDC_BEEP_ON_GOOD), Checked(IDC_BEEP_ON_BAD), Checked(IDC_VISUAL_ON_GOOD),
                                    Checked(IDC_VISUAL_ON_BAD)}),
                  checks);
        CloseSheet();
    }
    OpenSheet();
    const struct {
        int id;
        UINT string;
    } texts[] = {{IDC_BUTTON_GROUP, 4024}, {IDC_SOUND_GROUP, 4025}, {IDC_PICTURE_GROUP, 4026},
                 {IDC_BEEP_ON_GOOD, 4027}, {IDC_VISUAL_ON_GOOD, 4027}, {IDC_BEEP_ON_BAD, 4028},
                 {IDC_VISUAL_ON_BAD, 4028}};
    for (const auto& text : texts) {
        WCHAR expected[260] = {};
        LoadStringW(g_hStringTable, text.string, expected, 260);
        EXPECT_EQ(Info(Control(text.id)).text, hostce::ToUtf8(expected)) << text.id;
    }
    for (int id : kPictures) EXPECT_NE(Info(Control(id)).image, 0u) << id;
}

TEST_F(ScanButtonPage, StoredButtonOutOfRangeOpensWithNoRadioCheckedAndAnyChoiceMapsIt) {
    StoreSetting(u"ScanButton", 7);
    StartProgram();
    ASSERT_EQ(ScanButton, 7u);
    OpenSheet();
    EXPECT_EQ(RadioStates(), (std::vector<int>{0, 0, 0, 0}));
    ASSERT_TRUE(Tap(IDC_BUTTON1_RADIO));
    EXPECT_EQ(RadioStates(), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(ScanButton, 1u);
    EXPECT_EQ(StoredSetting(u"ScanButton"), 1u);
    EXPECT_EQ(MappedButton(), 1u);
}

// A picture stands for its radio button: both choose, check, map and store the button.
TEST_F(ScanButtonPage, TappingAPictureOrARadioButtonChoosesItsButton) {
    StartProgram();
    ASSERT_EQ(MappedButton(), 0u);
    OpenSheet();
    for (int choice : {2, 3, 1, 0}) {
        for (bool picture : {true, false}) {
            SCOPED_TRACE(std::to_string(choice) + (picture ? " picture" : " radio"));
            SetSetting(&ScanButton, (choice + 1) % 4);  // the record says otherwise until the tap
            ASSERT_TRUE(Tap(picture ? kPictures[choice] : kRadios[choice]));
            std::vector<int> radios(4, 0);
            radios[size_t(choice)] = 1;
            EXPECT_EQ(RadioStates(), radios);
            EXPECT_EQ(ScanButton, uint32_t(choice));
            EXPECT_EQ(StoredSetting(u"ScanButton"), uint32_t(choice));
            EXPECT_EQ(MappedButton(), uint32_t(choice));
        }
    }
}

TEST_F(ScanButtonPage, TappingTheCheckedRadioRewritesTheSettingAndLeavesTheMapping) {
    StoreSetting(u"ScanButton", 2);
    StartProgram();
    OpenSheet();
    hostce::registry::StartRecording();
    ASSERT_TRUE(Tap(IDC_BUTTON2_RADIO));
    EXPECT_EQ(SettingWrites(), Lines{"ScanButton"}) << "no key of the mapping is written";
    EXPECT_EQ(MappedButton(), 2u);
}

TEST_F(ScanButtonPage, EachCheckBoxStoresItsSettingAtOnce) {
    // control, setting field, registry value
    const struct {
        int id;
        BOOL* field;
        const char16_t* name;
    } rows[] = {
        {IDC_BEEP_ON_GOOD, &BeepOnGood, u"BeepOnGood"},
        {IDC_BEEP_ON_BAD, &BeepOnBad, u"BeepOnBad"},
        {IDC_VISUAL_ON_GOOD, &VisualOnGood, u"VisualOnGood"},
        {IDC_VISUAL_ON_BAD, &VisualOnBad, u"VisualOnBad"},
    };
    StartProgram();
    OpenSheet();
    for (const auto& row : rows) {
        SCOPED_TRACE(hostce::ToUtf8(row.name));
        int before = Checked(row.id);
        for (int tap = 1; tap <= 2; ++tap) {
            ASSERT_TRUE(Tap(row.id));
            uint32_t expected = uint32_t(tap == 1 ? !before : before);
            EXPECT_EQ(uint32_t(GetSetting(row.field)), expected);
            EXPECT_EQ(StoredSetting(row.name), expected);
        }
    }
}

// The change reaches the next scan while the sheet is still open.
TEST_F(ScanButtonPage, UncheckedBeepOnGoodSilencesTheNextScanAtOnce) {
    device::rfid::PlaceTag(u"E2003412DC03011912345678");
    StartProgram();
    OpenSheet();
    ASSERT_EQ(Checked(IDC_BEEP_ON_GOOD), 1);
    ASSERT_TRUE(Tap(IDC_BEEP_ON_GOOD));
    ShowTab(kTestTab);
    ASSERT_TRUE(Tap(IDC_TEST_SCAN));
    EXPECT_EQ(Info(Control(IDC_TEST_RESULT)).text, "E2003412DC03011912345678");
    EXPECT_TRUE(hostce::window::MessageBeeps().empty());
}

}  // namespace
