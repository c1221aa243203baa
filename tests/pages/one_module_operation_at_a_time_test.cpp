// A box shown inside a scan or a read power change runs a message loop on the user-interface
// thread, which still holds the module lock: a scan or a read power change that reaches the
// pages through that loop does nothing, and the operation that showed the box ends as its own.
#include "pages/sheet_fixture.h"

#include "device/input_stream.h"

namespace {

using namespace pages_test;

constexpr char16_t kReadError[] = u"ERROR reading from RFID module";
constexpr char16_t kScanWakeError[] = u"ERROR waking up RFID pod";
constexpr char16_t kReadPowerWakeError[] = u"ERROR waking RFID module";

bool IsSleep(const std::string& call) { return call.find(", 12, [01])") != std::string::npos; }
bool IsPowerLevel(const std::string& call) { return call.find(", 18, [") != std::string::npos; }

size_t CallsWhere(bool (*match)(const std::string&)) {
    Lines sets = CallsNamed("SkyeTek_SetSystemParameter(");
    return size_t(std::count_if(sets.begin(), sets.end(), match));
}

class OneModuleOperation : public SheetFixture {
protected:
    void SetUp() override {
        SheetFixture::SetUp();
        device::rfid::PlaceTag(hostce::ToUtf16(kTag));
    }
    std::string ResultText() const { return Info(Control(IDC_TEST_RESULT)).text; }
    static std::u16string Typed() { return device::DecodeUsLayout(device::ReadInputEvents()).text; }
    // The open box with this text answered; waits until its operation has ended.
    void Answer(const char16_t* text) {
        HWND box = instruments::OpenMessageBox();
        ASSERT_NE(box, nullptr) << "no box open";
        EXPECT_EQ(hostce::window::MessageBoxes().back().text, text);
        ASSERT_TRUE(instruments::AnswerMessageBox(IDOK, box));
        ASSERT_TRUE(instruments::WaitUntilIdle(sheet_));
    }

    EventCount begins_{u"RfidBeginScan"};
    EventCount ends_{u"RfidEndScan"};
};

// The trigger thread sends the page its Scan while the page's scan waits in its read-error box.
TEST_F(OneModuleOperation, AHardwareScanWhileTheReadErrorBoxIsOpenIsDiscarded) {
    StartProgram();
    OpenSheet();
    ShowTab(kTestTab);
    LeaveBoxesOpen(kReadError);
    device::ClearLibraryCalls();
    hostce::InjectFault("SkyeTek_GetTags");
    ASSERT_TRUE(Tap(IDC_TEST_SCAN));
    ASSERT_NE(instruments::WaitForMessageBox(), nullptr);

    PressAndWaitUntilTaken();
    EXPECT_EQ(begins_.Sets(), 1u) << "no second scan began";
    EXPECT_EQ(ends_.Sets(), 0u);
    EXPECT_EQ(ResultText(), "");
    EXPECT_EQ(CallsNamed("SkyeTek_GetTags(").size(), 1u);

    Answer(kReadError);
    EXPECT_EQ(ResultText(), "<ERROR>");
    EXPECT_EQ(begins_.Sets(), 1u);
    EXPECT_EQ(ends_.Sets(), 1u);
    EXPECT_EQ(ends_.Data(), 3u);
    EXPECT_EQ(CallsWhere(IsSleep), 1u) << "the module is put to sleep once";
    EXPECT_TRUE(device::rfid::Asleep());
    EXPECT_TRUE(Typed().empty());

    // The mark is gone with the box: the next press scans into the page (the thread waits
    // again once the page's scan is over).
    PressAndWaitUntilTaken();
    EXPECT_EQ(ResultText(), kTag);
    EXPECT_EQ(begins_.Sets(), 2u);
    EXPECT_EQ(ends_.Sets(), 2u);
}

// The read power change's wake-error box has no owner, so the sheet stays usable meanwhile.
TEST_F(OneModuleOperation, AScanTappedWhileTheReadPowerBoxIsOpenDoesNothing) {
    StartProgram();
    OpenSheet();
    ShowTab(kScanTimeTab);
    LeaveBoxesOpen(kReadPowerWakeError);
    device::ClearLibraryCalls();
    hostce::InjectFault("SkyeTek_WakeReader");
    ASSERT_TRUE(Pick(IDC_READ_POWER_LIST, 17));
    ASSERT_NE(instruments::WaitForMessageBox(), nullptr);

    ShowTab(kTestTab);
    ASSERT_TRUE(Tap(IDC_TEST_SCAN));
    EXPECT_EQ(begins_.Sets(), 0u) << "no scan ran inside the read power change";
    EXPECT_EQ(ResultText(), "");
    EXPECT_EQ(CallsNamed("SkyeTek_WakeReader(").size(), 1u);
    EXPECT_TRUE(CallsNamed("SkyeTek_GetTags(").empty());

    Answer(kReadPowerWakeError);
    EXPECT_EQ(ReadPower, 27u) << "the change itself stands";
    EXPECT_EQ(CallsWhere(IsSleep), 0u) << "a module that did not wake is not put to sleep";

    ASSERT_TRUE(Tap(IDC_TEST_SCAN));
    EXPECT_EQ(ResultText(), kTag);
    EXPECT_EQ(begins_.Sets(), 1u);
    EXPECT_EQ(ends_.Sets(), 1u);
    EXPECT_EQ(ends_.Data(), 1u);
    EXPECT_EQ(CallsWhere(IsSleep), 1u);
}

// The scan's wake-error box has no owner either: a read power picked meanwhile is not taken.
TEST_F(OneModuleOperation, AReadPowerPickedWhileTheScansWakeBoxIsOpenIsNotTaken) {
    StartProgram();
    OpenSheet();
    ShowTab(kTestTab);
    LeaveBoxesOpen(kScanWakeError);
    device::ClearLibraryCalls();
    hostce::InjectFault("SkyeTek_WakeReader");
    ASSERT_TRUE(Tap(IDC_TEST_SCAN));
    ASSERT_NE(instruments::WaitForMessageBox(), nullptr);

    ShowTab(kScanTimeTab);
    ASSERT_EQ(Selection(IDC_READ_POWER_LIST), 11) << "21, the default";
    hostce::registry::StartRecording();
    ASSERT_TRUE(Pick(IDC_READ_POWER_LIST, 17));
    EXPECT_EQ(ReadPower, 21u);
    EXPECT_TRUE(SettingWrites().empty());
    EXPECT_EQ(CallsWhere(IsPowerLevel), 0u);
    EXPECT_EQ(Selection(IDC_READ_POWER_LIST), 11) << "the list shows the stored value again";

    Answer(kScanWakeError);
    EXPECT_EQ(begins_.Sets(), 0u) << "a scan whose wake failed sets no event";
    EXPECT_EQ(CallsWhere(IsSleep), 1u) << "the failed wake is followed by one sleep";

    ASSERT_TRUE(Pick(IDC_READ_POWER_LIST, 17));
    EXPECT_EQ(ReadPower, 27u);
    EXPECT_EQ(StoredSetting(u"ReadPower"), 27u);
    EXPECT_EQ(CallsWhere(IsPowerLevel), 1u);
}

}  // namespace
