// The main status dialog: texts and region names, fonts, both layouts and the screen turning,
// the start-up shortcut and StartMinimized check boxes, and its buttons in the running program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/app_fixture.h"
#include "app/main_dialog.h"
#include "app/message_loop.h"
#include "hostce/instruments.h"
#include "hostce/ce_paths.h"
#include "hostce/faults.h"
#include "hostce/window.h"

namespace {

using namespace app_test;
using hostce::instruments::WindowInfo;

constexpr char16_t kShortcutCePath[] = u"\\Windows\\StartUp\\Tagwright.lnk";
// The platform's shortcut: the length of the quoted target, "#", the quoted target.
const std::string kShortcutBytes = "24#\"\\Windows\\Tagwright.exe\"";

std::filesystem::path ShortcutFile() { return *hostce::CePathToHost(kShortcutCePath); }

std::optional<std::string> ShortcutContent() {
    std::ifstream in(ShortcutFile(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

WindowInfo Info(HWND hwnd) {
    WindowInfo info;
    EXPECT_TRUE(hostce::instruments::Describe(hwnd, &info));
    return info;
}

std::string ControlText(HWND dialog, int id) { return Info(GetDlgItem(dialog, id)).text; }

// The dialog alone, on this thread, as start-up creates it but with no owner; the probe's
// results as the test sets them.
class MainDialog : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        g_hInstance = hostce::kMainModule;
        g_hStringTable = LoadLibraryExW(testing_support::kStringTableCePath, NULL, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(g_hStringTable, nullptr);
        g_bRegionCode = 1;
        StringCchCopyW(g_szPodRevision, VERSION_TEXT_CHARS, TEXT("3.1"));
        StringCchCopyW(g_szHardwareVersion, VERSION_TEXT_CHARS, TEXT("HW 2.6"));
        StringCchCopyW(g_szFirmwareVersion, VERSION_TEXT_CHARS, TEXT("FW 0x4100"));
    }
    void TearDown() override {
        if (IsWindow(dialog_)) DestroyWindow(dialog_);
        FreeLibrary(g_hStringTable);
        AppFixture::TearDown();
    }
    HWND Create() {
        dialog_ = CreateDialogParamW(hostce::kMainModule, MAKEINTRESOURCEW(IDD_MAIN), NULL, MainDialogProc, 0);
        EXPECT_NE(dialog_, nullptr);
        ShowWindow(dialog_, SW_SHOW);  // as start-up does: only a shown dialog takes taps
        return dialog_;
    }
    HWND dialog_ = nullptr;
};

TEST_F(MainDialog, ShowsNameVersionTheProbesVersionsAndTheStringTablesTexts) {
    HWND dialog = Create();
    const struct {
        int id;
        const char* text;
    } expected[] = {
        {IDC_MAIN_NAME, "Tagwright"},
        {IDC_MAIN_VERSION, "Version 1.0.3"},
        {IDC_MAIN_POD, "3.1"},
        {IDC_MAIN_HARDWARE, "HW 2.6"},
        {IDC_MAIN_FIRMWARE, "FW 0x4100"},
        {IDC_MAIN_AUTOSTART, "Start Tagwright when the device starts"},
        {IDC_MAIN_MINIMIZED, "Start minimized"},
        {IDC_MAIN_SETTINGS, "Settings"},
        {IDC_MAIN_EXIT, "Exit"},
        {IDC_MAIN_REGION_LABEL, "Region:"},
        {IDC_MAIN_POD_LABEL, "Pod revision:"},
        {IDC_MAIN_HARDWARE_LABEL, "Hardware:"},
        {IDC_MAIN_FIRMWARE_LABEL, "Firmware:"},
        {IDC_MAIN_REGION, "North America (FCC)"},
    };
    for (const auto& row : expected) EXPECT_EQ(ControlText(dialog, row.id), row.text) << row.id;
    // The Cancel button of the title bar, and the dialog's own empty menu bar.
    size_t bars = 0;
    for (const auto& window : hostce::instruments::ListWindows())
        if (window.kind == "menu bar" && window.owner == dialog) ++bars;
    EXPECT_EQ(bars, 1u);
}

TEST_F(MainDialog, NamesTheRegionByItsCodeAndAnyOtherCodeAsNotSet) {
    const struct {
        BYTE code;
        const char* name;
    } rows[] = {{0, "Not set"}, {1, "North America (FCC)"}, {2, "Europe (ETSI)"}, {3, "Australia"}, {7, "Not set"}};
    for (const auto& row : rows) {
        g_bRegionCode = row.code;
        HWND dialog = Create();
        EXPECT_EQ(ControlText(dialog, IDC_MAIN_REGION), row.name) << int(row.code);
        DestroyWindow(dialog);
    }
}

TEST_F(MainDialog, GivesTitleButtonAndTextFontsAndDeletesThemWithTheDialog) {
    HWND dialog = Create();
    // Control, font height and weight; 0 height: the dialog's own font.
    const struct {
        int id;
        LONG height, weight;
    } rows[] = {
        {IDC_MAIN_NAME, -27, 650},           {IDC_MAIN_SETTINGS, -23, 650},     {IDC_MAIN_EXIT, -23, 650},
        {IDC_MAIN_REGION, -16, 300},         {IDC_MAIN_REGION_LABEL, -16, 300}, {IDC_MAIN_POD, -16, 300},
        {IDC_MAIN_POD_LABEL, -16, 300},      {IDC_MAIN_HARDWARE, -16, 300},     {IDC_MAIN_HARDWARE_LABEL, -16, 300},
        {IDC_MAIN_FIRMWARE, -16, 300},       {IDC_MAIN_FIRMWARE_LABEL, -16, 300}, {IDC_MAIN_VERSION, 0, 0},
        {IDC_MAIN_AUTOSTART, 0, 0},          {IDC_MAIN_MINIMIZED, 0, 0},
    };
    HGDIOBJ dialog_font = HGDIOBJ(SendMessageW(dialog, WM_GETFONT, 0, 0));
    std::vector<HGDIOBJ> made;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        HGDIOBJ font = HGDIOBJ(SendDlgItemMessageW(dialog, row.id, WM_GETFONT, 0, 0));
        if (row.height == 0) {
            EXPECT_EQ(font, dialog_font);
            continue;
        }
        LOGFONTW lf{};
        ASSERT_EQ(GetObjectW(font, sizeof(lf), &lf), int(sizeof(lf)));
        EXPECT_EQ(lf.lfHeight, row.height);
        EXPECT_EQ(lf.lfWeight, row.weight);
        EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
        EXPECT_EQ(lf.lfPitchAndFamily, FF_SWISS);
        EXPECT_EQ(lf.lfWidth, 0);
        EXPECT_EQ(lf.lfItalic, 0);
        EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS Sans Serif");
        made.push_back(font);
    }
    DestroyWindow(dialog);
    for (HGDIOBJ font : made) EXPECT_EQ(GetObjectW(font, 0, NULL), 0) << "deleted with the dialog";
    for (const auto& window : hostce::instruments::ListWindows()) EXPECT_NE(window.kind, "menu bar");
}

// Control, its portrait and its landscape place (x, y, width, height) in the dialog.
struct Place {
    int id;
    RECT portrait, landscape;
};
const Place kPlaces[] = {
    {IDC_MAIN_LOGO, {98, 0, 280, 82}, {0, 0, 280, 82}},
    {IDC_MAIN_ICON, {84, 96, 64, 64}, {288, 16, 64, 64}},
    {IDC_MAIN_NAME, {156, 96, 300, 32}, {360, 16, 278, 32}},
    {IDC_MAIN_VERSION, {156, 130, 300, 26}, {360, 48, 278, 26}},
    {IDC_MAIN_AUTOSTART, {32, 168, 420, 64}, {16, 96, 384, 64}},
    {IDC_MAIN_MINIMIZED, {32, 236, 420, 64}, {16, 178, 384, 64}},
    {IDC_MAIN_SETTINGS, {14, 320, 220, 120}, {400, 100, 220, 120}},
    {IDC_MAIN_EXIT, {246, 320, 220, 120}, {400, 230, 220, 120}},
    {IDC_MAIN_REGION_LABEL, {0, 446, 199, 20}, {0, 284, 199, 20}},
    {IDC_MAIN_REGION, {200, 446, 199, 20}, {200, 284, 199, 20}},
    {IDC_MAIN_POD_LABEL, {0, 468, 199, 20}, {0, 306, 199, 20}},
    {IDC_MAIN_POD, {200, 468, 199, 20}, {200, 306, 199, 20}},
    {IDC_MAIN_HARDWARE_LABEL, {0, 490, 199, 20}, {0, 328, 199, 20}},
    {IDC_MAIN_HARDWARE, {200, 490, 199, 20}, {200, 328, 199, 20}},
    {IDC_MAIN_FIRMWARE_LABEL, {0, 512, 199, 20}, {0, 350, 199, 20}},
    {IDC_MAIN_FIRMWARE, {200, 512, 199, 20}, {200, 350, 199, 20}},
};

// Every control at its place for the orientation, the dialog at the top edge it had when it
// was made, as wide as the screen and 598 (portrait) or 376 (landscape) high.
void ExpectLayout(HWND dialog, bool landscape, LONG top) {
    RECT d = Info(dialog).rect;
    EXPECT_EQ(d.left, 0);
    EXPECT_EQ(d.top, top);
    EXPECT_EQ(d.right, landscape ? 640 : 480);
    EXPECT_EQ(d.bottom - d.top, landscape ? 376 : 598);
    for (const auto& place : kPlaces) {
        const RECT& p = landscape ? place.landscape : place.portrait;
        RECT r = Info(GetDlgItem(dialog, place.id)).rect;
        EXPECT_EQ((std::vector<LONG>{r.left - d.left, r.top - d.top, r.right - r.left, r.bottom - r.top}),
                  (std::vector<LONG>{p.left, p.top, p.right, p.bottom}))
            << "control " << place.id << (landscape ? " landscape" : " portrait");
    }
}

TEST_F(MainDialog, LaysItsControlsOutForTheScreenAndAgainWhenTheScreenTurns) {
    // The first layout is chosen by the screen at creation; each turn lays the dialog out anew
    // at the top edge measured at creation (below the task bar, where the full-screen dialog
    // begins).
    const LONG top = hostce::window::kTaskbarHeight;
    for (bool landscape_first : {false, true}) {
        SCOPED_TRACE(landscape_first ? "landscape first" : "portrait first");
        hostce::window::SetScreenSize(landscape_first ? 640 : 480, landscape_first ? 480 : 640);
        HWND dialog = Create();
        ExpectLayout(dialog, landscape_first, top);
        // Moved meanwhile: the top edge measured at creation still counts.
        MoveWindow(dialog, 5, 100, 50, 50, FALSE);
        hostce::instruments::TurnScreen();
        ExpectLayout(dialog, !landscape_first, top);
        hostce::instruments::TurnScreen();
        ExpectLayout(dialog, landscape_first, top);
        // Other setting changes leave the layout alone.
        MoveWindow(GetDlgItem(dialog, IDC_MAIN_EXIT), 1, 2, 3, 4, FALSE);
        SendMessageW(dialog, WM_SETTINGCHANGE, 0, 0);
        EXPECT_EQ(Info(GetDlgItem(dialog, IDC_MAIN_EXIT)).rect.right - Info(dialog).rect.left, 4);
        DestroyWindow(dialog);
    }
}

TEST_F(MainDialog, TheStartupCheckBoxCreatesTheShortcutExactlyAndRemovesIt) {
    std::filesystem::create_directories(ShortcutFile().parent_path());
    HWND dialog = Create();
    HWND box = GetDlgItem(dialog, IDC_MAIN_AUTOSTART);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_MAIN_AUTOSTART), 0u);
    // A file of that path made meanwhile is replaced.
    WriteFileBytes(ShortcutFile(), std::string(100, 'x'));

    ASSERT_TRUE(hostce::instruments::Tap(box));
    EXPECT_EQ(ShortcutContent(), kShortcutBytes);
    EXPECT_EQ(kShortcutBytes.size(), 27u);

    ASSERT_TRUE(hostce::instruments::Tap(box));
    EXPECT_FALSE(std::filesystem::exists(ShortcutFile()));
    // Unchecking with no file is harmless.
    ASSERT_TRUE(hostce::instruments::Tap(box));
    std::filesystem::remove(ShortcutFile());
    ASSERT_TRUE(hostce::instruments::Tap(box));
    EXPECT_FALSE(std::filesystem::exists(ShortcutFile()));
}

TEST_F(MainDialog, AShortcutMadeByOtherMeansShowsCheckedAndAFailedCreateStaysChecked) {
    WriteFileBytes(ShortcutFile(), "anything");
    HWND dialog = Create();
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_MAIN_AUTOSTART), UINT(BST_CHECKED));
    DestroyWindow(dialog);

    // Without the start-up folder the shortcut cannot be made: the box stays checked.
    std::filesystem::remove_all(ShortcutFile().parent_path());
    dialog = Create();
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_MAIN_AUTOSTART), 0u);
    ASSERT_TRUE(hostce::instruments::Tap(GetDlgItem(dialog, IDC_MAIN_AUTOSTART)));
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_MAIN_AUTOSTART), UINT(BST_CHECKED));
    EXPECT_FALSE(std::filesystem::exists(ShortcutFile()));
}

TEST_F(MainDialog, TheStartMinimizedCheckBoxShowsAndWritesTheSettingAtOnce) {
    for (BOOL stored : {FALSE, TRUE}) {
        SCOPED_TRACE(stored);
        StartMinimized = stored;
        HWND dialog = Create();
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_MAIN_MINIMIZED), stored ? UINT(BST_CHECKED) : 0u);
        for (DWORD expected : {DWORD(!stored), DWORD(stored)}) {
            ASSERT_TRUE(hostce::instruments::Tap(GetDlgItem(dialog, IDC_MAIN_MINIMIZED)));
            EXPECT_EQ(StartMinimized, BOOL(expected));
            auto value = testing_support::GetValue(HKEY_LOCAL_MACHINE, kSettingsKey, u"StartMinimized");
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(value->type, DWORD(REG_DWORD));
            EXPECT_EQ(value->data, testing_support::DwordBytes(expected));
        }
        DestroyWindow(dialog);
    }
}

// The dialog's buttons in the running program.
class MainDialogButtons : public AppFixture {};

TEST_F(MainDialogButtons, CancelMinimisesTheDialogAndTheProgramRunsOn) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(hostce::instruments::PressOk(g_hMainDialog));
    WindowInfo dialog = Info(g_hMainDialog);
    // The device has no minimised state: the dialog stays shown and gives up the foreground.
    EXPECT_TRUE(dialog.visible);
    EXPECT_EQ(dialog.style & WS_MINIMIZE, 0u);
    EXPECT_FALSE(dialog.foreground);
    EXPECT_NE(MainWindow(), nullptr);
    EXPECT_EQ(QuitCode(), std::nullopt);
    EXPECT_LINES(DebugLines(), (Lines{"RFID pod found\r\n"}), "no worker ended");
    EXPECT_TRUE(device::rfid::Powered());
}

TEST_F(MainDialogButtons, ExitEndsTheWholeProgram) {
    ASSERT_TRUE(Start());
    HWND dialog = g_hMainDialog;
    ASSERT_TRUE(hostce::instruments::Tap(GetDlgItem(dialog, IDC_MAIN_EXIT)));
    running_ = false;
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(QuitCode(), std::optional<WPARAM>(0));
    EXPECT_FALSE(device::rfid::Powered());
    EXPECT_EQ(MappedButton(), std::nullopt);
    EXPECT_EQ(g_hStringTable, nullptr);
}

TEST_F(MainDialogButtons, TheMessageLoopRunsUntilExitAndReturnsTheQuitCode) {
    ASSERT_TRUE(Start());
    // The tap reaches the dialog through the loop, as a user's would.
    PostMessageW(g_hMainDialog, WM_COMMAND, IDC_MAIN_EXIT, 0);
    EXPECT_EQ(RunMessageLoop(), 0);
    running_ = false;
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_FALSE(device::rfid::Powered());
}

// The host outlives its creation only when the sheet could not be built: then it is shown
// without its caption, empty, until its Done button closes it.
TEST_F(MainDialogButtons, SettingsHostThatOutlivesAFailedSheetIsShownWithoutCaptionUntilDone) {
    ASSERT_TRUE(Start());
    hostce::InjectFault("PropertySheetW");
    ASSERT_TRUE(hostce::instruments::Tap(GetDlgItem(g_hMainDialog, IDC_MAIN_SETTINGS)));
    std::optional<WindowInfo> host;
    for (const auto& window : hostce::instruments::ListWindows())
        if (window.kind == "dialog" && window.owner == g_hMainDialog) host = window;
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(host->style & WS_CAPTION, 0u);
    EXPECT_TRUE(host->visible);
    EXPECT_EQ(host->text, "RFID Setup");
    ASSERT_TRUE(hostce::instruments::PressOk(host->hwnd));
    EXPECT_FALSE(IsWindow(host->hwnd));
    EXPECT_TRUE(IsWindow(g_hMainDialog));
}

}  // namespace
