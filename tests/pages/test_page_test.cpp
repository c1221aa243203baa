// The test page: its Scan button showing the record, no tag or an error in the result box,
// and the hardware button scanning into the page exactly while the page is shown.
#include "pages/sheet_fixture.h"

#include "device/input_stream.h"

namespace {

using namespace pages_test;

std::u16string Typed() { return device::DecodeUsLayout(device::ReadInputEvents()).text; }

class TestPage : public SheetFixture {
protected:
    void SetUp() override {
        SheetFixture::SetUp();
        device::rfid::PlaceTag(hostce::ToUtf16(kTag));
    }
    std::string ResultText() const { return Info(Control(IDC_TEST_RESULT)).text; }
};

TEST_F(TestPage, ScanButtonShowsTheRecordInTheBoxAndTypesNothing) {
    StoreSetting(u"DataFormat", 1);
    StoreSetting(u"DataSuffix1", 35);
    StartProgram();
    OpenSheet();
    ShowTab(kTestTab);
    EXPECT_EQ(Info(Control(IDC_TEST_SCAN)).text, [] {
        WCHAR text[260] = {};
        LoadStringW(g_hStringTable, IDS_SCAN, text, 260);
        return hostce::ToUtf8(text);
    }());
    ASSERT_TRUE(Tap(IDC_TEST_SCAN));
    EXPECT_EQ(ResultText(), std::string(kTag) + "#");
    EXPECT_TRUE(Typed().empty());
}

TEST_F(TestPage, ScanButtonShowsNoTagAndReadErrors) {
    WCHAR no_tag[260] = {};
    StartProgram();
    LoadStringW(g_hStringTable, IDS_NO_TAG_READ, no_tag, 260);
    OpenSheet();
    ShowTab(kTestTab);
    // No tag: the scan polls until its time is over; reads cost link time, so the clock moves.
    device::rfid::ClearField();
    device::rfid::SetLinkModel(true);
    SetSetting(&ScanTime, 5);
    ASSERT_TRUE(Tap(IDC_TEST_SCAN));
    EXPECT_EQ(ResultText(), hostce::ToUtf8(no_tag));

    hostce::InjectFault("SkyeTek_GetTags");
    ASSERT_TRUE(Tap(IDC_TEST_SCAN));
    EXPECT_EQ(ResultText(), "<ERROR>");
    auto boxes = hostce::window::MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, u"ERROR reading from RFID module");
    EXPECT_EQ(boxes.back().owner, CurrentPage()) << "the page owns the read-error box";
    EXPECT_TRUE(Typed().empty());
}

// While the page is shown the hardware button fills its box; on another tab the scan runs
// without the page, and types nothing while the sheet, Tagwright's own window, is in front.
TEST_F(TestPage, HardwareButtonScansIntoThePageOnlyWhileItIsShown) {
    StartProgram();
    OpenSheet();
    HWND page = ShowTab(kTestTab);
    EXPECT_EQ(GetTestPageWindow(), page);
    PressAndWaitForScan();
    EXPECT_EQ(ResultText(), kTag);
    EXPECT_TRUE(Typed().empty());

    SendMessageW(Control(IDC_TEST_RESULT), WM_SETTEXT, 0, LPARAM(u""));
    ShowTab(kFormatTab);
    EXPECT_EQ(GetTestPageWindow(), nullptr);
    PressAndWaitForScan();
    EXPECT_TRUE(Typed().empty()) << "the sheet is in front";
    EXPECT_EQ(ResultText(), "") << "the scan ran without the page";

    device::ClearInputStream();
    ShowTab(kTestTab);
    PressAndWaitForScan();
    EXPECT_EQ(ResultText(), kTag);
    EXPECT_TRUE(Typed().empty());
}

// A move without SWP_SHOWWINDOW ends the page's time as the test page window; a repaint or
// the next showing gives it back.
TEST_F(TestPage, PositionChangeWithoutShowingClearsTheWindowUntilTheNextRepaint) {
    StartProgram();
    OpenSheet();
    HWND page = ShowTab(kTestTab);
    ASSERT_EQ(GetTestPageWindow(), page);
    SetWindowPos(page, NULL, 0, 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(instruments::WaitUntilIdle(page));
    EXPECT_EQ(GetTestPageWindow(), nullptr);
    PressAndWaitForScan();
    EXPECT_EQ(ResultText(), "") << "the scan ran as with no test page";
    EXPECT_TRUE(Typed().empty()) << "the sheet is in front";

    InvalidateRect(page, NULL, TRUE);
    ASSERT_TRUE(instruments::WaitUntilIdle(page));
    EXPECT_EQ(GetTestPageWindow(), page);
}

TEST_F(TestPage, ClosingTheSheetOnTheTestPageClearsTheWindow) {
    StartProgram();
    OpenSheet();
    ShowTab(kTestTab);
    ASSERT_NE(GetTestPageWindow(), nullptr);
    CloseSheet();
    EXPECT_EQ(GetTestPageWindow(), nullptr);
    PressAndWaitForScan();
    EXPECT_TRUE(Typed().empty()) << "the main status dialog is in front";
    // Its title bar's X sends it to the back: nothing of Tagwright's is in front any more.
    ASSERT_TRUE(instruments::PressOk(g_hMainDialog));
    PressAndWaitForScan();
    EXPECT_EQ(Typed(), hostce::ToUtf16(kTag));
}

}  // namespace
