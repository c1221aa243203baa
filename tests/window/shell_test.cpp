// Shell helpers and the program's own dialog resources: menu bars, full-screen dialogs with
// their title bar buttons, the screen turn, and dialogs built from the compiled templates.
#include <gtest/gtest.h>
#include <windows.h>

#include <aygshell.h>
#include <commctrl.h>

#include "hostce/instruments.h"
#include "hostce/faults.h"
#include "hostce/gdi.h"
#include "hostce/process.h"
#include "hostce/window.h"
#include "recorder.h"
#include "templates.h"

using namespace window_test;
namespace instruments = hostce::instruments;

namespace {

// The recorder is one object shared by all tests, so each test starts with it emptied. The
// behaviours set in the tests capture local variables by reference; dropping them in TearDown
// keeps a later message from reaching variables that no longer exist.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder::Get().Clear();
        Recorder::Get().SetBehaviour({});
    }
    void TearDown() override { Recorder::Get().SetBehaviour({}); }
};

TEST_F(ShellTest, MenuBarSitsAtTheBottomOwnedByItsParentUnlessCreationFails) {
    HWND main = MakeWindow("main", WS_POPUP | WS_VISIBLE);
    // Each row: cbSize, an injected failure, and whether a bar is made.
    struct Row {
        DWORD size;
        bool fail;
        bool made;
    };
    // Besides the full structure size, 36 is also accepted as cbSize, while 20 is refused.
    const Row rows[] = {{sizeof(SHMENUBARINFO), false, true}, {36, false, true}, {20, false, false},
                        {sizeof(SHMENUBARINFO), true, false}};
    for (const auto& row : rows) {
        if (row.fail) hostce::InjectFault("SHCreateMenuBar");
        // Zeroed anew for each row, so a handle left by an earlier bar cannot pass for a result of
        // this one.
        SHMENUBARINFO mbi{};
        mbi.cbSize = row.size;
        mbi.hwndParent = main;
        mbi.dwFlags = SHCMBF_EMPTYBAR;
        if (row.fail) mbi.hwndMB = reinterpret_cast<HWND>(uintptr_t(0x5));  // a failure clears it
        EXPECT_EQ(row.made, bool(SHCreateMenuBar(&mbi))) << "size " << row.size << " fail " << row.fail;
        EXPECT_EQ(row.made, mbi.hwndMB != nullptr) << "size " << row.size;
        if (!mbi.hwndMB) continue;
        RECT r;
        GetWindowRect(mbi.hwndMB, &r);
        // The bar is 26 pixels high and spans the screen's width: 640 - 26 = 614.
        EXPECT_EQ((RECT{0, 614, 480, 640}).top, r.top);
        EXPECT_EQ(480, r.right);
        EXPECT_EQ(640, r.bottom);
        EXPECT_EQ(main, GetWindow(mbi.hwndMB, GW_OWNER));
        EXPECT_EQ(main, GetForegroundWindow()) << "a menu bar does not take the activation";
        // Each bar goes before the next row, so no row finds a bar already there.
        DestroyWindow(mbi.hwndMB);
    }
}

TEST_F(ShellTest, InitDialogSizesTheDialogAndGivesTheTitleBarItsButton) {
    LPCWSTR id = Register(300, Dialog(WS_POPUP | WS_VISIBLE, 160, 218, {}));
    // Each row: SHInitDialog flags, the command the title bar's button sends (0: none), and
    // the dialog's rectangle afterwards.
    struct Row {
        DWORD flags;
        int command;
        RECT rect;
    };
    // Full screen runs from below the 26-pixel title bar to the bottom edge; SHIDIF_SIZEDLG stops
    // 26 pixels earlier, at 614, where a menu bar begins. With neither flag the template's size
    // stays: 160 units * 6 / 4 = 240 pixels wide and 218 * 13 / 8 = 354.25, so 354 high.
    const Row rows[] = {
        {SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_CANCELBUTTON, IDCANCEL, {0, 26, 480, 640}},
        {SHIDIF_DONEBUTTON, IDOK, {0, 0, 240, 354}},
        {SHIDIF_SIZEDLG | SHIDIF_DONEBUTTON, IDOK, {0, 26, 480, 614}},
    };
    for (const auto& row : rows) {
        std::vector<int> commands;
        // Runs inside CreateDialogParamW for WM_INITDIALOG, which is where the dialog calls
        // SHInitDialog on itself, and again when the title bar's button sends its command.
        Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT* r) {
            if (m == WM_INITDIALOG) {
                SHINITDLGINFO info{SHIDIM_FLAGS, h, row.flags};
                EXPECT_TRUE(SHInitDialog(&info));
            }
            if (m == WM_COMMAND) commands.push_back(LOWORD(w));
            *r = TRUE;
            // True marks the message as handled here; the rest keep their usual treatment.
            return m == WM_INITDIALOG || m == WM_COMMAND;
        });
        HWND dialog = CreateDialogParamW(TestInstance(), id, nullptr, RecordingDialogProc, 0);
        RECT r;
        GetWindowRect(dialog, &r);
        EXPECT_EQ(row.rect.top, r.top) << "flags " << row.flags;
        EXPECT_EQ(row.rect.right, r.right) << "flags " << row.flags;
        EXPECT_EQ(row.rect.bottom, r.bottom) << "flags " << row.flags;
        EXPECT_TRUE(instruments::PressOk(dialog));
        // Comparing the whole list also shows that one press sends exactly one command.
        EXPECT_EQ(std::vector<int>{row.command}, commands) << "flags " << row.flags;
        // Destroyed while the command list still exists, because the behaviour writes to it by
        // reference.
        DestroyWindow(dialog);
    }
}

TEST_F(ShellTest, SettingChangeAfterATurnFitsTheWindowAboveItsMenuBar) {
    HWND main = MakeWindow("main", WS_POPUP | WS_VISIBLE);
    SHMENUBARINFO mbi{};
    mbi.cbSize = sizeof mbi;
    mbi.hwndParent = main;
    mbi.dwFlags = SHCMBF_EMPTYBAR;
    ASSERT_TRUE(SHCreateMenuBar(&mbi));
    SHACTIVATEINFO sai{};
    sai.cbSize = sizeof sai;
    // Only the main window passes the change on to the shell helper; the menu bar and other
    // windows are left to their usual handling.
    Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (h != main || m != WM_SETTINGCHANGE) return false;
        SHHandleWMSettingChange(h, w, l, &sai);
        *r = 0;
        return true;
    });
    // The screen goes from 480x640 to 640x480. The bar then starts at 480 - 26 = 454, and the main
    // window fills the space between the title bar at 26 and that line.
    instruments::TurnScreen();
    RECT r, bar;
    GetWindowRect(main, &r);
    GetWindowRect(mbi.hwndMB, &bar);
    EXPECT_EQ((RECT{0, 26, 640, 454}).right, r.right);
    EXPECT_EQ(454, r.bottom);
    EXPECT_EQ(454, bar.top);
    EXPECT_EQ(640, bar.right);
    EXPECT_TRUE(SHHandleWMActivate(main, WA_ACTIVE, 0, &sai, 0));
    // The helper checks the structure's size, so a wrong cbSize makes the same call fail.
    sai.cbSize = 5;
    EXPECT_FALSE(SHHandleWMActivate(main, WA_ACTIVE, 0, &sai, 0));
}

// TRUE for WM_INITDIALOG lets the dialog manager set the focus; FALSE for the others leaves them
// to its default handling.
BOOL CALLBACK PictureProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST_F(ShellTest, PictureDialogFromTheProgramsResourcesShowsItsBitmap) {
    HRSRC found = FindResourceW(hostce::kMainModule, MAKEINTRESOURCEW(132), RT_DIALOG);
    ASSERT_TRUE(found);
    // The pointer refers to the module's own resource data, so there is nothing to free
    // afterwards.
    auto* dialog_template = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(hostce::kMainModule, found)));
    HWND dialog = CreateDialogIndirectParamW(hostce::kMainModule, dialog_template, nullptr, PictureProc, 0);
    ASSERT_TRUE(dialog);
    instruments::WindowInfo info;
    ASSERT_TRUE(instruments::Describe(dialog, &info));
    EXPECT_EQ("dialog", info.kind);
    // 141 * 6 / 4 = 211.5 and 51 * 13 / 8 = 82.875, both rounded to the nearest pixel: 212 by 83.
    EXPECT_EQ(212, info.rect.right - info.rect.left);  // 141 x 51 dialog units
    EXPECT_EQ(83, info.rect.bottom - info.rect.top);
    ASSERT_EQ(1u, info.children.size());
    EXPECT_EQ(138u, info.children[0].image);
    HWND picture = info.children[0].hwnd;
    auto bitmap = hostce::DescribeBitmap(reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0)));
    ASSERT_TRUE(bitmap);
    // The bitmap keeps its own width, one pixel less than the dialog's 212.
    EXPECT_EQ(211, bitmap->width);
    EXPECT_EQ(83, bitmap->height);
    auto font = hostce::DescribeFont(reinterpret_cast<HFONT>(SendMessageW(picture, WM_GETFONT, 0, 0)));
    ASSERT_TRUE(font);
    EXPECT_EQ(u"MS Sans Serif", font->face);
    // -(8 * 96 / 72) = -10.67, rounded to -11; a negative height means the character height rather
    // than the cell height.
    EXPECT_EQ(-11, font->height);  // 8 points at 96 dpi
    EXPECT_TRUE(DestroyWindow(dialog));
}

TEST_F(ShellTest, SplashDialogFromTheProgramsResourcesRunsModally) {
    // Each loader step of the splash: its progress bar is set up and stepped from the dialog.
    int pos = -1;
    // All the work is done in WM_INITDIALOG, including ending the dialog, so the modal call
    // returns without any user input.
    Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_INITDIALOG) return false;
        HWND bar = GetDlgItem(h, 1003);
        // The range is packed into one value, minimum in the low word and maximum in the high
        // word: 0x14 is 20, so twenty steps of 1 end exactly at the maximum.
        SendMessageW(bar, PBM_SETRANGE, 0, 0x140000);
        SendMessageW(bar, PBM_SETSTEP, 1, 0);
        for (int i = 0; i < 20; ++i) SendMessageW(bar, PBM_STEPIT, 0, 0);
        // Read before EndDialog, since the bar goes away with the dialog.
        pos = int(SendMessageW(bar, PBM_GETPOS, 0, 0));
        EndDialog(h, 0);
        *r = TRUE;
        return true;
    });
    EXPECT_EQ(0, DialogBoxParamW(hostce::kMainModule, MAKEINTRESOURCEW(130), nullptr, RecordingDialogProc, 0));
    EXPECT_EQ(20, pos);
    // A template that does not exist gives -1, which can be told from the 0 that EndDialog passed
    // above.
    EXPECT_EQ(-1, DialogBoxParamW(hostce::kMainModule, MAKEINTRESOURCEW(9999), nullptr, RecordingDialogProc, 0));
}

}  // namespace
