// Dialogs: creation from templates, modal loops, dialogs destroyed at awkward moments, nested
// modal loops that keep handling messages sent from other threads.
#include <gtest/gtest.h>
#include <windows.h>

#include <aygshell.h>
#include <commctrl.h>

#include <array>
#include <future>

#include "hostce/instruments.h"
#include "hostce/process.h"
#include "hostce/utf.h"
#include "recorder.h"
#include "templates.h"

using namespace window_test;
namespace instruments = hostce::instruments;

namespace {

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder::Get().Clear();
        Recorder::Get().SetBehaviour({});
    }
    // The behaviours set in these tests capture locals by reference, so one left in place after
    // its test would use variables that are gone.
    void TearDown() override { Recorder::Get().SetBehaviour({}); }
};

// Both buttons matter to the tests: IDOK ends the dialog, while 10 opens the property sheet in the
// nested test and marks a window as this dialog.
hostce::DialogTemplate OkDialog() {
    return Dialog(WS_POPUP | WS_VISIBLE, 100, 50,
                  {Control(u"Button", IDOK, BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 40, 14, u"OK"),
                   Control(u"Button", 10, BS_PUSHBUTTON | WS_TABSTOP, 50, 10, 40, 14, u"More")});
}

TEST_F(DialogsTest, ModalDialogRunsUntilEndDialogAndReturnsItsResult) {
    LPCWSTR id = Register(100, OkDialog());
    // DialogBoxParamW blocks this thread until the dialog ends, so a second thread plays the user.
    // The promise hands it the dialog's handle from inside WM_INITDIALOG.
    std::promise<HWND> shown;
    LPARAM init_param = 0;
    // Returning true means the message is handled and its result is in *r; returning false leaves
    // it to the normal handling.
    Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (m == WM_INITDIALOG) {
            // The message is recorded before the behaviour runs, so WM_INITDIALOG itself still
            // shows as "?" in the expected list and only later messages carry the name.
            Recorder::Get().Name(h, "dialog");
            init_param = l;
            shown.set_value(h);
            *r = TRUE;
            return true;
        }
        if (m == WM_COMMAND && LOWORD(w) == IDOK) {
            // The 7 becomes the return value of DialogBoxParamW. The window is destroyed after the
            // command, as the expected sequence shows.
            EndDialog(h, 7);
            *r = TRUE;
            return true;
        }
        return false;
    });
    auto user = std::async(std::launch::async, [&] {
        HWND dialog = shown.get_future().get();
        // The dialog is shown after WM_INITDIALOG: tap once it waits in its modal loop.
        instruments::WaitUntilIdle(dialog);
        return instruments::Tap(GetDlgItem(dialog, IDOK));
    });
    EXPECT_EQ(7, DialogBoxParamW(TestInstance(), id, nullptr, RecordingDialogProc, 1234));
    // Waits for the user thread to finish and also checks that its tap succeeded.
    EXPECT_TRUE(user.get());
    EXPECT_EQ(1234, init_param);
    const std::vector<Seen> expected = {
        {"?", WM_SETFONT}, {"?", WM_INITDIALOG}, {"dialog", WM_COMMAND, BN_CLICKED}, {"dialog", WM_DESTROY}};
    EXPECT_TRUE(SameSequence(expected, Recorder::Get().Take({WM_SETFONT, WM_INITDIALOG, WM_COMMAND, WM_DESTROY})));
}

TEST_F(DialogsTest, DialogDestroyedOrEndedDuringItsOwnInitialisation) {
    LPCWSTR id = Register(101, OkDialog());
    // Each row: modal or not, what WM_INITDIALOG does, and the expected outcome (the modal
    // result, or for a modeless dialog whether a window is returned).
    struct Row {
        bool modal;
        bool destroy;
        int expected;
    };
    // Destroyed while modal gives -1, ended while modal gives the 5 passed to EndDialog, destroyed
    // while modeless gives no handle. EndDialog on a modeless dialog leaves the window alive, so
    // the last row does get a handle.
    const Row rows[] = {{true, true, -1}, {true, false, 5}, {false, true, 0}, {false, false, 1}};
    for (const auto& row : rows) {
        HWND seen = nullptr;
        Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
            if (m != WM_INITDIALOG) return false;
            // Kept because in the modal rows and the destroyed modeless row no handle comes back,
            // and the checks after the call need one.
            seen = h;
            if (row.destroy) DestroyWindow(h);
            else EndDialog(h, 5);
            return false;
        });
        Recorder::Get().Clear();
        if (row.modal) {
            EXPECT_EQ(row.expected, DialogBoxParamW(TestInstance(), id, nullptr, RecordingDialogProc, 0))
                << "modal, destroy " << row.destroy;
        } else {
            HWND hwnd = CreateDialogParamW(TestInstance(), id, nullptr, RecordingDialogProc, 0);
            EXPECT_EQ(row.expected != 0, hwnd != nullptr) << "modeless, destroy " << row.destroy;
            // Only the modeless dialog that was ended still exists here. Once it is destroyed, the
            // IsWindow check below holds for all four rows.
            if (hwnd) DestroyWindow(hwnd);
        }
        EXPECT_FALSE(IsWindow(seen));
        // The template has WS_VISIBLE, so a normal creation would show the dialog; ending or
        // destroying it during initialisation must prevent that.
        for (const auto& s : Recorder::Get().Take({WM_WINDOWPOSCHANGED}))
            EXPECT_FALSE(s.detail & SWP_SHOWWINDOW) << "never shown; modal " << row.modal;
        // Plants a value other than the expected one, so the code read below must have been set by
        // SetDlgItemTextW.
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(SetDlgItemTextW(seen, IDOK, u"x"));
        EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
    }
}

TEST_F(DialogsTest, DialogDestroyedWhileItsModalLoopRunsEndsTheLoop) {
    HWND owner = MakeWindow("owner", WS_POPUP | WS_VISIBLE);
    LPCWSTR id = Register(102, OkDialog());
    Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        // Posted, not sent, so that WM_APP is handled by the modal loop once initialisation is
        // over. Destroying the dialog here directly would repeat the case of the test above.
        if (m == WM_INITDIALOG) PostMessageW(h, WM_APP, 0, 0);
        if (m == WM_APP) {
            EXPECT_FALSE(IsWindowEnabled(owner)) << "the owner is disabled while the dialog runs";
            DestroyWindow(h);
        }
        return false;
    });
    // No EndDialog call supplies a result. The loop has to notice that its window is gone, return
    // -1 and enable the owner again.
    EXPECT_EQ(-1, DialogBoxParamW(TestInstance(), id, owner, RecordingDialogProc, 0));
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogsTest, HandledMessagesAnswerWithTheMessageResult) {
    LPCWSTR id = Register(103, OkDialog());
    Recorder::Get().SetBehaviour([](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_USER) return false;
        // A dialog procedure's return value only says whether it handled the message. The answer
        // for the sender goes through DWL_MSGRESULT, so the caller sees 77 and not the TRUE in *r.
        SetWindowLongW(h, DWL_MSGRESULT, 77);
        *r = TRUE;
        return true;
    });
    HWND dialog = CreateDialogParamW(TestInstance(), id, nullptr, RecordingDialogProc, 0);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(IsWindowVisible(dialog)) << "WS_VISIBLE in the template shows a modeless dialog";
    EXPECT_EQ(77, SendMessageW(dialog, WM_USER, 0, 0));
    // The 77 stored for the message before must not leak into the answer to one that nobody
    // handled.
    EXPECT_EQ(0, SendMessageW(dialog, WM_USER + 1, 0, 0));
    SetWindowLongW(dialog, DWL_USER, 12);
    EXPECT_EQ(12, GetWindowLongW(dialog, DWL_USER));
}

TEST_F(DialogsTest, DialogUnitsFollowTheTemplateFont) {
    // Each row: the font's point size, a control's template rectangle (dialog units), and its
    // rectangle in pixels (8 point: 6 x 13 pixel base units).
    struct Row {
        uint16_t points;
        RECT units;
        RECT pixels;
    };
    // In these rows right and bottom hold a width and a height, not edges. Pixels are x * 6 / 4
    // and y * 13 / 8, rounded to nearest with halves up: 141 gives 211.5, so 212, and 51 gives
    // 82.875, so 83. At 16 point the base units double to 12 x 26, so 4 across gives 12 and 8 down
    // gives 26.
    const Row rows[] = {
        {8, {0, 0, 141, 51}, {0, 0, 212, 83}},
        {8, {25, 2, 187, 50}, {38, 3, 281, 81}},
        {16, {4, 8, 8, 8}, {12, 26, 24, 26}},
    };
    for (const auto& row : rows) {
        auto t = Dialog(WS_POPUP, 200, 200,
                        {Control(u"Static", 1, SS_LEFT, row.units.left, row.units.top, row.units.right, row.units.bottom)},
                        u"", row.points);
        HWND dialog = CreateDialogParamW(TestInstance(), Register(104, t), nullptr, RecordingDialogProc, 0);
        RECT r;
        GetWindowRect(GetDlgItem(dialog, 1), &r);
        // GetWindowRect answers in screen coordinates. They can be compared directly with the
        // template's position because the dialog has no frame and sits at the screen's corner.
        EXPECT_EQ(row.pixels.left, r.left) << row.points << " pt";
        EXPECT_EQ(row.pixels.top, r.top) << row.points << " pt";
        EXPECT_EQ(row.pixels.right, r.right - r.left) << row.points << " pt";
        EXPECT_EQ(row.pixels.bottom, r.bottom - r.top) << row.points << " pt";
        DestroyWindow(dialog);
    }
}

TEST_F(DialogsTest, ControlsTakeTheSizesARealDialogManagerGivesThem) {
    // Each row: a control (images from the program's resources: 139 the 280 x 82 logo bitmap,
    // 101 the 64 x 64 program icon, 4000 no such image), its template size (dialog units: 6 x 13
    // pixel base units), and its size in pixels once made. Bitmap and icon statics take their
    // image's size unless SS_CENTERIMAGE keeps the given one; a drop-down combo box is one line
    // (the dialog font's 11 pixels and the field's 10), a simple one keeps its size.
    struct Row {
        const char* what;
        hostce::DialogItemTemplate control;
        SIZE pixels;
    };
    // 21 x 20 units would be about 32 x 33 pixels, so 280 x 82 and 64 x 64 can only come from the
    // images. 20 x 16 units are 30 x 26 pixels, kept when the image is centred or missing. 72 x 35
    // units are 108 x 57, which only the simple combo box keeps in full.
    const Row rows[] = {
        {"bitmap static", Control(u"Static", 1, SS_BITMAP, 0, 0, 21, 20, u"", 139), {280, 82}},
        {"icon static", Control(u"Static", 1, SS_ICON, 0, 0, 21, 20, u"", 101), {64, 64}},
        {"centred bitmap", Control(u"Static", 1, SS_BITMAP | SS_CENTERIMAGE, 0, 0, 20, 16, u"", 139), {30, 26}},
        {"missing icon", Control(u"Static", 1, SS_ICON, 0, 0, 20, 16, u"", 4000), {30, 26}},
        {"drop-down list", Control(u"ComboBox", 1, CBS_DROPDOWNLIST, 0, 0, 72, 35), {108, 21}},
        {"drop-down combo", Control(u"ComboBox", 1, CBS_DROPDOWN, 0, 0, 72, 35), {108, 21}},
        {"simple combo", Control(u"ComboBox", 1, CBS_SIMPLE, 0, 0, 72, 35), {108, 57}},
    };
    for (const auto& row : rows) {
        // Registered under the main module, not the test instance, so that the dialog and the
        // image ids in its controls belong to the same module. Each row registers its template
        // under the same id 900.
        hostce::window::RegisterDialogTemplate(hostce::kMainModule, 900, Dialog(WS_POPUP, 200, 200, {row.control}));
        HWND dialog = CreateDialogParamW(hostce::kMainModule, MAKEINTRESOURCEW(900), nullptr, RecordingDialogProc, 0);
        ASSERT_TRUE(dialog) << row.what;
        RECT r;
        GetWindowRect(GetDlgItem(dialog, 1), &r);
        EXPECT_EQ(row.pixels.cx, r.right - r.left) << row.what;
        EXPECT_EQ(row.pixels.cy, r.bottom - r.top) << row.what;
        DestroyWindow(dialog);
    }
}

TEST_F(DialogsTest, ADropDownListKeepsItsTemplateHeightForTheListAndFitsItsFont) {
    HWND dialog = CreateDialogParamW(
        TestInstance(),
        Register(106, Dialog(WS_POPUP, 200, 200, {Control(u"ComboBox", 1402, CBS_DROPDOWNLIST, 10, 8, 72, 35)})),
        nullptr, RecordingDialogProc, 0);
    HWND combo = GetDlgItem(dialog, 1402);
    RECT dropped{};
    // The message fills in edges, not a size: left 10 * 6 / 4 = 15, top 8 * 13 / 8 = 13, right 15
    // + 108 = 123 and bottom 13 + 57 = 70.
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&dropped)));
    // The box with its list open: 72 x 35 dialog units at 10, 8.
    EXPECT_EQ((std::array<LONG, 4>{15, 13, 123, 70}),
              (std::array<LONG, 4>{dropped.left, dropped.top, dropped.right, dropped.bottom}));
    LOGFONTW big{};
    // A negative height asks for characters 23 pixels high; a positive one would mean the whole
    // cell, leading included.
    big.lfHeight = -23;
    HFONT font = CreateFontIndirectW(&big);
    SendMessageW(combo, WM_SETFONT, WPARAM(font), FALSE);
    RECT r;
    GetWindowRect(combo, &r);
    // The closed field follows its font: 23 + 10 = 33, where the dialog's own font gave 11 + 10 =
    // 21.
    EXPECT_EQ(33, r.bottom - r.top) << "a 23-pixel font and the field's margins";
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&dropped)));
    // Field and list together stay 57 pixels high from the top at 13, so a taller field takes its
    // room from the list.
    EXPECT_EQ(70, dropped.bottom) << "the list keeps the template's height";
    DestroyWindow(dialog);
    // The font goes last, because the combo box uses it until the dialog is destroyed.
    DeleteObject(font);
}

TEST_F(DialogsTest, AnEditBoxBorderBecomesASunkenEdge) {
    // Each row: a control's class and border style, and its style and extended style once made.
    struct Row {
        const char16_t* cls;
        DWORD border;
        bool has_border;
        bool has_client_edge;
    };
    // The first row trades the border for the sunken edge. The second shows that an edit box
    // without a border gains no edge, and the third that a control of another class keeps its
    // plain border.
    const Row rows[] = {
        {u"Edit", WS_BORDER, false, true},
        {u"Edit", 0, false, false},
        {u"msctls_progress32", WS_BORDER, true, false},
    };
    for (const auto& row : rows) {
        auto t = Dialog(WS_POPUP, 200, 200, {Control(row.cls, 1304, ES_MULTILINE | row.border, 3, 40, 236, 114)});
        HWND dialog = CreateDialogParamW(TestInstance(), Register(107, t), nullptr, RecordingDialogProc, 0);
        HWND control = GetDlgItem(dialog, 1304);
        std::string what = hostce::ToUtf8(row.cls) + (row.border ? " with WS_BORDER" : "");
        EXPECT_EQ(row.has_border, (GetWindowLongW(control, GWL_STYLE) & WS_BORDER) != 0) << what;
        EXPECT_EQ(row.has_client_edge, (GetWindowLongW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0) << what;
        DestroyWindow(dialog);
    }
}

TEST_F(DialogsTest, IsDialogMessageTurnsEnterAndEscapeIntoCommands) {
    HWND dialog = CreateDialogParamW(TestInstance(), Register(105, OkDialog()), nullptr, RecordingDialogProc, 0);
    Recorder::Get().Name(dialog, "dialog");
    HWND other = MakeWindow("other", WS_POPUP);
    Recorder::Get().Clear();
    // Enter is addressed to a button inside the dialog and Escape to the dialog itself. Both
    // belong to the dialog, and both commands must reach it and not the control.
    MSG enter{GetDlgItem(dialog, 10), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    MSG escape{dialog, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    // A key for a window outside the dialog must be refused, so that the calling loop goes on to
    // dispatch it itself.
    MSG foreign{other, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(dialog, &enter));
    EXPECT_TRUE(IsDialogMessageW(dialog, &escape));
    EXPECT_FALSE(IsDialogMessageW(dialog, &foreign));
    const std::vector<Seen> expected = {{"dialog", WM_COMMAND, BN_CLICKED}, {"dialog", WM_COMMAND, BN_CLICKED}};
    EXPECT_TRUE(SameSequence(expected, Recorder::Get().Take({WM_COMMAND})));
}

TEST_F(DialogsTest, NestedModalLoopsKeepAnsweringMessagesSentFromOtherThreads) {
    // main window -> modal dialog -> property sheet -> message box, all on one UI thread; at
    // every level a message sent from the test thread is handled and answered.
    Register(110, OkDialog());
    Register(111, Dialog(WS_CHILD, 100, 50, {Control(u"Button", 20, BS_PUSHBUTTON, 0, 0, 40, 14, u"Box")}));
    HWND main = nullptr;
    std::promise<void> sheet_closed;
    // One behaviour serves every window on the UI thread and tells them apart by handle, message
    // and control id. It runs on that thread while the test thread drives it from outside.
    Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT* r) {
        // The probe: a send from the test thread gets its 5 only if the loop now running on the UI
        // thread handles messages sent from other threads. While main is still null, during its
        // own creation, no window matches.
        if (h == main && m == WM_USER) {
            *r = 5;
            return true;
        }
        if (h == main && m == WM_APP) {
            *r = DialogBoxParamW(TestInstance(), MAKEINTRESOURCEW(110), main, RecordingDialogProc, 0);
            return true;
        }
        if (m == WM_COMMAND && LOWORD(w) == 10) {  // the dialog's "More": a property sheet
            PROPSHEETPAGEW page{};
            page.dwSize = sizeof page;
            page.hInstance = TestInstance();
            page.pszTemplate = MAKEINTRESOURCEW(111);
            page.pfnDlgProc = RecordingDialogProc;
            // The property sheet takes over the page handle and destroys it, so there is no
            // clean-up after the call.
            HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
            PROPSHEETHEADERW header{};
            header.dwSize = sizeof header;
            header.hwndParent = h;
            header.nPages = 1;
            header.phpage = &handle;
            EXPECT_EQ(1, PropertySheetW(&header));
            // Set only after PropertySheetW has returned, so the test thread can wait for this
            // before checking that the sheet is gone.
            sheet_closed.set_value();
            return false;
        }
        if (m == WM_COMMAND && LOWORD(w) == 20) {  // the page's "Box"
            EXPECT_EQ(IDOK, MessageBoxW(h, u"nested", u"", MB_OK));
            *r = TRUE;
            return true;
        }
        // The check for control 10 limits this branch to the first dialog, since an IDOK command
        // can also reach other windows handled here.
        if (m == WM_COMMAND && LOWORD(w) == IDOK && GetDlgItem(h, 10)) {
            EndDialog(h, 3);
            *r = TRUE;
            return true;
        }
        return false;
    });
    UiThread ui([&] { main = MakeWindow("main", WS_POPUP | WS_VISIBLE); });
    auto answered = [&] { return SendMessageW(main, WM_USER, 0, 0); };

    // Posted, because a sent message would hold the test thread until the dialog closed, and
    // nobody would be left to close it.
    PostMessageW(main, WM_APP, 0, 0);
    ASSERT_TRUE(instruments::WaitUntilIdle(main));  // idle again: inside the dialog's loop
    HWND dialog = GetForegroundWindow();
    ASSERT_NE(main, dialog);
    EXPECT_EQ(5, answered());
    EXPECT_FALSE(IsWindowEnabled(main));

    ASSERT_TRUE(instruments::Tap(GetDlgItem(dialog, 10)));
    // Relies on Tap returning only once the sheet is up and in front; the handler it started is
    // still blocked in PropertySheetW.
    HWND sheet = GetForegroundWindow();
    ASSERT_NE(dialog, sheet);
    EXPECT_EQ(5, answered());

    // Button 20 sits on the page, which is a child of the sheet. GetDlgItem looks at direct
    // children only, so the search has to go deeper.
    ASSERT_TRUE(instruments::Tap(instruments::FindControl(sheet, 20)));
    HWND box = instruments::OpenMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(5, answered());

    // From here the levels close from the innermost outwards, and the probe is repeated after each
    // one to show that the loop beneath has taken over again.
    ASSERT_TRUE(instruments::AnswerMessageBox(IDOK));
    EXPECT_EQ(5, answered());
    ASSERT_TRUE(instruments::PressOk(sheet));
    sheet_closed.get_future().get();
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_EQ(5, answered());
    ASSERT_TRUE(instruments::Tap(GetDlgItem(dialog, IDOK)));
    // The dialog is destroyed and its owner enabled only as DialogBoxParamW returns, so the checks
    // wait until the UI thread is idle.
    ASSERT_TRUE(instruments::WaitUntilIdle(main));  // back in the main loop
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(5, answered());
}

}  // namespace
