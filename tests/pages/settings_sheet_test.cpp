// The settings sheet: opening on the first page with the four tabs, the sheet callback,
// closing that leaves no window behind, and the failures to build a page, the sheet or a
// page's menu bar.
#include "pages/sheet_fixture.h"

#include <filesystem>

#include "hostce/ce_paths.h"
#include "hostce/shell.h"

namespace {

using namespace pages_test;

std::string TableString(UINT id, int chars = 260) {
    WCHAR text[260] = {};
    LoadStringW(g_hStringTable, id, text, chars);
    return hostce::ToUtf8(text);
}

TEST_F(SheetFixture, OpensOnTheScanButtonPageWithFourTitledTabsAndAnEmptyTitle) {
    StartProgram();
    HWND sheet = OpenSheet();
    WindowInfo info = Info(sheet);
    EXPECT_EQ(info.text, "") << "the callback blanks the title";

    std::optional<WindowInfo> tabs;
    for (const auto& child : info.children)
        if (child.class_name == "SysTabControl32") tabs = child;
    ASSERT_TRUE(tabs.has_value()) << instruments::ScreenPicture();
    std::vector<std::string> titles;
    for (UINT id : {4023u, 4032u, 4080u, 4094u}) titles.push_back(TableString(id, 48));
    EXPECT_EQ(tabs->entries, titles);
    EXPECT_EQ(tabs->selection, 0);

    HWND page = CurrentPage();
    EXPECT_EQ(Info(page).dialog_template, IDD_PAGE_BUTTON);
    EXPECT_EQ(GetParent(g_hSettingsSheet), g_hMainDialog) << "the host belongs to the main status dialog";
    // Pages are made when first shown: only the first exists yet.
    EXPECT_EQ(Control(IDC_TEST_SCAN), nullptr);
    EXPECT_EQ(Control(IDC_FORMAT_LIST), nullptr);
}

// The header the sheet is created with: the callback, maximised, the device's 0x4000; the
// host as parent, no caption, four pages from the first.
TEST_F(SheetFixture, TheSheetIsMadeFromItsHeader) {
    StartProgram();
    OpenSheet();
    auto headers = hostce::shell::SheetHeaders();
    ASSERT_EQ(headers.size(), 1u);
    const auto& header = headers[0];
    EXPECT_EQ(header.size, DWORD(sizeof(PROPSHEETHEADER)));
    EXPECT_EQ(header.flags, 0x6100u) << "PSH_USECALLBACK, PSH_MAXIMIZE and 0x4000";
    EXPECT_EQ(header.parent, g_hSettingsSheet);
    EXPECT_EQ(header.instance, g_hInstance);
    EXPECT_FALSE(header.caption);
    EXPECT_EQ(header.pages, 4u);
    EXPECT_EQ(header.start_page, 0u);
    EXPECT_EQ(header.callback, &SettingsSheetCallback);
}

// Titles longer than 47 characters in the string table DLL are cut to 47 on their tabs.
TEST_F(SheetFixture, TabTitlesKeepAtMostFortySevenCharacters) {
    StartProgram();
    auto target = *hostce::CePathToHost(u"\\Windows\\LongTitles.dll");
    std::filesystem::copy_file(LONG_TITLES_DLL_PATH, target, std::filesystem::copy_options::overwrite_existing);
    HINSTANCE long_titles = LoadLibraryExW(u"\\Windows\\LongTitles.dll", NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(long_titles, nullptr);
    HINSTANCE string_table = g_hStringTable;
    g_hStringTable = long_titles;  // read by the user-interface thread when the sheet opens
    OpenSheet();
    g_hStringTable = string_table;

    std::vector<std::string> titles;
    for (UINT id : {4023u, 4032u, 4080u, 4094u}) {
        WCHAR text[260] = {};
        LoadStringW(long_titles, id, text, 260);
        titles.push_back(hostce::ToUtf8(std::u16string(text).substr(0, 47)));
    }
    ASSERT_GT(titles[0].size(), 0u);
    for (const auto& child : Info(sheet_).children) {
        if (child.class_name == "SysTabControl32") {
            EXPECT_EQ(child.entries, titles);
        }
    }
    CloseSheet();
    FreeLibrary(long_titles);
}

TEST_F(SheetFixture, CallbackDeclaresItsVersionAndBlanksTheTitle) {
    WCHAR title[260] = u"Settings";
    EXPECT_EQ(SettingsSheetCallback(NULL, PSCB_GETVERSION, 0), 0x020E);
    EXPECT_EQ(SettingsSheetCallback(NULL, PSCB_GETTITLE, LPARAM(title)), 0);
    EXPECT_EQ(title[0], 0);
    EXPECT_EQ(title[1], u'e') << "only the first character is written";
    EXPECT_EQ(SettingsSheetCallback(NULL, PSCB_INITIALIZED, 0), 0);
}

TEST_F(SheetFixture, OkClosesPagesSheetAndHostAndEveryOpeningIsNew) {
    StartProgram();
    for (int opening = 0; opening < 2; ++opening) {
        OpenSheet();
        HWND host = g_hSettingsSheet;
        for (Tab tab : {kTestTab, kScanTimeTab, kFormatTab}) ShowTab(tab);
        CloseSheet();
        EXPECT_FALSE(IsWindow(host)) << "opening " << opening;
        EXPECT_FALSE(IsWindow(sheet_));
        EXPECT_TRUE(StrayWindows().empty()) << instruments::ScreenPicture();
        EXPECT_TRUE(IsWindowEnabled(g_hMainDialog));
        EXPECT_EQ(GetTestPageWindow(), nullptr);
        EXPECT_EQ(hostce::shell::LivePropertySheetPages(), 0u) << "every page given back";
    }
}

// A sheet that cannot be built leaves the host up, empty and captionless, until its Done.
TEST_F(SheetFixture, PageOrSheetThatCannotBeCreatedLeavesTheEmptyHostUntilDone) {
    const struct {
        const char* fault;
        int skip;  // successful calls before the failing one
        const char* line;
    } rows[] = {
        {"CreatePropertySheetPageW", 0, "ERROR creating property sheet 0\r\n"},
        {"CreatePropertySheetPageW", 2, "ERROR creating property sheet 2\r\n"},
        {"CreatePropertySheetPageW", 3, "ERROR creating property sheet 3\r\n"},
        {"PropertySheetW", 0, "ERROR creating property sheets\r\n"},
    };
    StartProgram();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.fault) + " after " + std::to_string(row.skip));
        hostce::debug::ClearRecordedLines();
        hostce::InjectFault(row.fault, 0, 1, row.skip);
        ASSERT_TRUE(instruments::Tap(GetDlgItem(g_hMainDialog, IDC_MAIN_SETTINGS)));
        EXPECT_EQ(instruments::FindPropertySheet(), nullptr);
        EXPECT_EQ(DebugLines(), Lines{row.line});
        EXPECT_EQ(hostce::shell::LivePropertySheetPages(), 0u) << "the pages made before are given back";
        HWND host = g_hSettingsSheet;
        ASSERT_TRUE(IsWindow(host));
        EXPECT_EQ(Info(host).style & WS_CAPTION, 0u);
        EXPECT_TRUE(Info(host).children.empty() || Info(host).children[0].kind == "menu bar");
        ASSERT_TRUE(instruments::PressOk(host));
        ASSERT_TRUE(instruments::WaitUntilIdle(g_hMainDialog));
        EXPECT_FALSE(IsWindow(host));
        EXPECT_TRUE(StrayWindows().empty()) << instruments::ScreenPicture();
    }
}

// Each page names itself in its line; without a menu bar it works all the same.
TEST_F(SheetFixture, PageWithoutItsMenuBarSaysSoAndWorks) {
    const struct {
        Tab tab;
        const char* line;
        int control;  // a control that still takes input
    } rows[] = {
        {kButtonTab, "ERROR creating menu bar in User Dlg\r\n", IDC_BUTTON2_RADIO},
        {kTestTab, "ERROR creating menu bar in Test Dlg\r\n", IDC_TEST_SCAN},
        {kScanTimeTab, "ERROR creating menu bar in User Dlg\r\n", IDC_SCAN_TIME_LIST},
        {kFormatTab, "ERROR creating menu bar in User Dlg\r\n", IDC_FORMAT_LIST},
    };
    device::rfid::PlaceTag(u"E2003412DC03011912345678");  // the test page's scan ends at once
    StartProgram();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tab);
        // The first page is made while the sheet opens; the others when their tab is chosen.
        hostce::debug::ClearRecordedLines();
        if (row.tab == kButtonTab) hostce::InjectFault("SHCreateMenuBar");
        OpenSheet();
        if (row.tab != kButtonTab) {
            hostce::InjectFault("SHCreateMenuBar");
            ShowTab(row.tab);
        }
        EXPECT_EQ(DebugLines(), Lines{row.line});
        EXPECT_TRUE(Tap(row.control)) << "the page takes input";
        CloseSheet();
        EXPECT_TRUE(StrayWindows().empty()) << instruments::ScreenPicture();
    }
}

}  // namespace
