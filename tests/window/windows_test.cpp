// Windows and messages: destruction order, stale handles, positions and visibility,
// activation, finding windows, the screen.
#include <gtest/gtest.h>
#include <windows.h>

#include "hostce/window.h"
#include "recorder.h"

using namespace window_test;

namespace {

// The recorder is shared between tests, so it is emptied before each one. Behaviours are dropped
// afterwards because they may refer to local variables of a finished test.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override { Recorder::Get().Clear(); Recorder::Get().SetBehaviour({}); }
    void TearDown() override { Recorder::Get().SetBehaviour({}); }
};

TEST_F(WindowsTest, DestroyTakesOwnedWindowsFirstThenParentBeforeChildrenAndNcDestroyBottomUp) {
    HWND parent = MakeWindow("parent", WS_POPUP);
    HWND child = MakeWindow("child", WS_CHILD, parent, 5);
    HWND grandchild = MakeWindow("grandchild", WS_CHILD, child, 6);
    // The same argument means different things by style: a WS_CHILD window gets it as its parent,
    // a WS_POPUP window as its owner.
    HWND owned = MakeWindow("owned", WS_POPUP, parent);
    // Drops the messages from creation, so that only the destruction is compared.
    Recorder::Get().Clear();

    ASSERT_TRUE(DestroyWindow(parent));

    // The owned window is finished completely before its owner hears anything. Within the tree
    // WM_DESTROY then goes from parent to grandchild and WM_NCDESTROY comes back up, so a parent
    // still has its children when told of its end and has none left at its last message.
    const std::vector<Seen> expected = {
        {"owned", WM_DESTROY},     {"owned", WM_NCDESTROY},      {"parent", WM_DESTROY},
        {"child", WM_DESTROY},     {"grandchild", WM_DESTROY},   {"grandchild", WM_NCDESTROY},
        {"child", WM_NCDESTROY},   {"parent", WM_NCDESTROY},
    };
    EXPECT_TRUE(SameSequence(expected, Recorder::Get().Take({WM_DESTROY, WM_NCDESTROY})));
    for (HWND h : {parent, child, grandchild, owned}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowsTest, VisibleWindowIsHiddenBeforeItsDestroyMessage) {
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE);
    Recorder::Get().Clear();
    DestroyWindow(w);
    // Hiding changes neither place, size nor order and activates nothing, so the flags carry those
    // exclusions along with SWP_HIDEWINDOW.
    const std::vector<Seen> expected = {
        {"w", WM_WINDOWPOSCHANGED, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE},
        {"w", WM_DESTROY},
        {"w", WM_NCDESTROY},
    };
    EXPECT_TRUE(SameSequence(expected, Recorder::Get().Take({WM_WINDOWPOSCHANGED, WM_DESTROY, WM_NCDESTROY})));
}

TEST_F(WindowsTest, HandlerDestroyingItsOwnParentDuringDestroyIsSafe) {
    // A child's WM_DESTROY closes its parent's owner, which is already being taken down.
    HWND host = MakeWindow("host", WS_POPUP);
    // The host owns the sheet and the sheet is the page's parent, so closing the host reaches the
    // page again while the page is still being destroyed.
    HWND sheet = MakeWindow("sheet", WS_POPUP, host);
    HWND page = MakeWindow("page", WS_CHILD, sheet, 1);
    // Returning false lets every message go on to its normal handling. The WM_CLOSE sent here
    // destroys the host, and with it the sheet and the page, before this WM_DESTROY has returned.
    Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (h == page && m == WM_DESTROY) SendMessageW(host, WM_CLOSE, 0, 0);
        return false;
    });
    Recorder::Get().Clear();
    // The outer call still reports success, although the nested close has taken down the whole
    // family in the meantime.
    EXPECT_TRUE(DestroyWindow(page));
    for (HWND h : {host, sheet, page}) EXPECT_FALSE(IsWindow(h));
    auto seen = Recorder::Get().Take({WM_NCDESTROY});
    EXPECT_EQ(3u, seen.size()) << Format(seen);  // each window ended exactly once
}

TEST_F(WindowsTest, DefaultProcedureDestroysOnClose) {
    HWND w = MakeWindow("w", WS_POPUP);
    // The message is sent, not posted, so the window is already gone when the call returns.
    EXPECT_EQ(0, SendMessageW(w, WM_CLOSE, 0, 0));
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowsTest, CallsOnDestroyedOrUnknownHandlesFailHarmlessly) {
    // Two kinds of bad handle are tried: one that was valid until just now, and one that was not
    // obtained from any call.
    HWND destroyed = MakeWindow("gone", WS_POPUP);
    DestroyWindow(destroyed);
    HWND unknown = reinterpret_cast<HWND>(uintptr_t(0x7777770));
    // Each row: a call's name, the call (returns its result as a number), and whether the
    // platform reports ERROR_INVALID_WINDOW_HANDLE for it.
    struct Row {
        const char* name;
        // Taking every result as one number type lets handles, flags and message results share a
        // single check against 0.
        std::function<long long(HWND)> call;
        bool sets_error;
    };
    RECT r;
    // Starts with a character in it because the GetWindowTextW row adds text[0] to its result: the
    // sum is 0 only if the call returns 0 and also empties the buffer.
    WCHAR text[8] = u"x";
    const Row rows[] = {
        {"IsWindow", [](HWND h) { return IsWindow(h); }, false},
        {"IsWindowVisible", [](HWND h) { return IsWindowVisible(h); }, false},
        {"DestroyWindow", [](HWND h) { return DestroyWindow(h); }, true},
        {"SendMessageW", [](HWND h) { return SendMessageW(h, WM_USER, 1, 2); }, true},
        {"PostMessageW", [](HWND h) { return PostMessageW(h, WM_USER, 1, 2); }, true},
        {"GetWindowLongW", [](HWND h) { return GetWindowLongW(h, GWL_STYLE); }, true},
        {"SetWindowLongW", [](HWND h) { return SetWindowLongW(h, GWL_USERDATA, 5); }, true},
        {"SetWindowPos", [](HWND h) { return SetWindowPos(h, HWND_TOPMOST, 1, 2, 3, 4, 0); }, true},
        {"MoveWindow", [](HWND h) { return MoveWindow(h, 1, 2, 3, 4, TRUE); }, true},
        {"ShowWindow", [](HWND h) { return ShowWindow(h, SW_SHOW); }, true},
        {"UpdateWindow", [](HWND h) { return UpdateWindow(h); }, true},
        {"GetWindowRect", [&](HWND h) { return GetWindowRect(h, &r); }, true},
        {"GetClientRect", [&](HWND h) { return GetClientRect(h, &r); }, true},
        {"EnableWindow", [](HWND h) { return EnableWindow(h, FALSE); }, true},
        {"IsWindowEnabled", [](HWND h) { return IsWindowEnabled(h); }, true},
        {"SetWindowTextW", [](HWND h) { return SetWindowTextW(h, u"t"); }, true},
        {"GetWindowTextW", [&](HWND h) { return GetWindowTextW(h, text, 8) + text[0]; }, true},
        {"GetWindowTextLengthW", [](HWND h) { return GetWindowTextLengthW(h); }, true},
        {"GetParent", [](HWND h) { return (long long)GetParent(h); }, true},
        {"GetDlgItem", [](HWND h) { return (long long)GetDlgItem(h, 1); }, true},
        {"GetDlgCtrlID", [](HWND h) { return GetDlgCtrlID(h); }, true},
        {"SetDlgItemTextW", [](HWND h) { return SetDlgItemTextW(h, 1, u"t"); }, true},
        {"SendDlgItemMessageW", [](HWND h) { return SendDlgItemMessageW(h, 1, BM_GETCHECK, 0, 0); }, true},
        {"SetForegroundWindow", [](HWND h) { return SetForegroundWindow(h); }, true},
        {"EndDialog", [](HWND h) { return EndDialog(h, 1); }, true},
        {"DispatchMessageW", [](HWND h) { MSG m{h, WM_USER, 0, 0, 0, {}}; return DispatchMessageW(&m); }, true},
    };
    for (HWND h : {destroyed, unknown}) {
        for (const auto& row : rows) {
            // The last error stays until something sets it, so each call starts from a value that
            // cannot be mistaken for the expected code.
            SetLastError(0xdeadbeef);
            EXPECT_EQ(0, row.call(h)) << row.name << " on " << h;
            // For the two visibility and existence queries the error code is left unchecked; only
            // their 0 result matters.
            if (row.sets_error) {
                EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError()) << row.name;
            }
        }
    }
}

TEST_F(WindowsTest, ShowWindowCommandsAndTheirWindowPositionFlags) {
    // Each row: starting visibility, the command, the expected result (previous visibility),
    // visibility after, and the show/hide flag that WM_WINDOWPOSCHANGED carries (0: none sent).
    struct Row {
        bool visible_before;
        int command;
        BOOL result;
        bool visible_after;
        UINT flag;
    };
    // A command that asks for the state the window already has sends nothing. Minimising a visible
    // child leaves it visible by this measure, and no position message is recorded for it.
    const Row rows[] = {
        {false, SW_SHOW, FALSE, true, SWP_SHOWWINDOW},
        {false, SW_SHOWNORMAL, FALSE, true, SWP_SHOWWINDOW},
        {true, SW_SHOW, TRUE, true, 0},
        {true, SW_HIDE, TRUE, false, SWP_HIDEWINDOW},
        {false, SW_HIDE, FALSE, false, 0},
        {true, SW_MINIMIZE, TRUE, true, 0},
    };
    // The parent has to be visible, because IsWindowVisible on the child looks at the parent as
    // well.
    HWND parent = MakeWindow("parent", WS_POPUP | WS_VISIBLE);
    for (const auto& row : rows) {
        HWND child = MakeWindow("child", WS_CHILD | (row.visible_before ? WS_VISIBLE : 0), parent, 1);
        // Cleared after creation, so only the messages of the ShowWindow call are counted.
        Recorder::Get().Clear();
        EXPECT_EQ(row.result, ShowWindow(child, row.command)) << "command " << row.command;
        EXPECT_EQ(row.visible_after, bool(IsWindowVisible(child))) << "command " << row.command;
        auto seen = Recorder::Get().Take({WM_WINDOWPOSCHANGED});
        if (row.flag == 0) {
            EXPECT_TRUE(seen.empty()) << "command " << row.command << "\n" << Format(seen);
        } else {
            // An ASSERT, since the next check reads the first element.
            ASSERT_EQ(1u, seen.size()) << "command " << row.command << "\n" << Format(seen);
            // The mask leaves out the other position flags, which this table does not describe.
            EXPECT_EQ(row.flag, seen[0].detail & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) << "command " << row.command;
        }
        DestroyWindow(child);
    }
}

TEST_F(WindowsTest, SetWindowPosReportsWhatChangedAndTopmost) {
    HWND w = MakeWindow("w", WS_POPUP);
    Recorder::Get().Clear();
    ASSERT_TRUE(SetWindowPos(w, HWND_TOPMOST, 134, 278, 211, 83, SWP_SHOWWINDOW));
    auto seen = Recorder::Get().Take({WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE});
    // WM_WINDOWPOSCHANGED comes first and the move and size messages follow it. Its detail is
    // SWP_SHOWWINDOW alone, as the place, the size and the order all changed.
    const std::vector<Seen> expected = {
        {"w", WM_WINDOWPOSCHANGED, SWP_SHOWWINDOW}, {"w", WM_MOVE}, {"w", WM_SIZE}};
    EXPECT_TRUE(SameSequence(expected, seen));
    RECT r;
    GetWindowRect(w, &r);
    // Right and bottom are position plus size: 134 + 211 = 345 and 278 + 83 = 361.
    EXPECT_EQ((RECT{134, 278, 345, 361}).left, r.left);
    EXPECT_EQ(361, r.bottom);
    EXPECT_EQ(345, r.right);
    EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // Nothing moved or resized: the flags say so and no WM_MOVE/WM_SIZE follows.
    SetWindowPos(w, nullptr, 134, 278, 211, 83, SWP_NOZORDER);
    seen = Recorder::Get().Take({WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE});
    ASSERT_EQ(1u, seen.size()) << Format(seen);
    // The call passed only SWP_NOZORDER; the other two flags were added because the rectangle is
    // the one the window already had.
    EXPECT_EQ(UINT(SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE), UINT(seen[0].detail));
}

TEST_F(WindowsTest, ChildRectanglesAreRelativeToTheParent) {
    HWND parent = MakeWindow("parent", WS_POPUP);
    MoveWindow(parent, 10, 20, 200, 300, FALSE);
    HWND child = MakeWindow("child", WS_CHILD, parent, 1);
    // The position counts from the parent's corner, so on the screen the child starts at 10 + 5 =
    // 15 and 20 + 6 = 26 and ends at 15 + 50 = 65 and 26 + 60 = 86. Its client rectangle starts at
    // 0 whatever the position.
    MoveWindow(child, 5, 6, 50, 60, FALSE);
    RECT r, c;
    GetWindowRect(child, &r);
    GetClientRect(child, &c);
    EXPECT_EQ(15, r.left);
    EXPECT_EQ(26, r.top);
    EXPECT_EQ(65, r.right);
    EXPECT_EQ(86, r.bottom);
    EXPECT_EQ(0, c.left);
    EXPECT_EQ(50, c.right);
    EXPECT_EQ(60, c.bottom);
}

TEST_F(WindowsTest, IsWindowVisibleNeedsTheWholeParentChain) {
    HWND parent = MakeWindow("parent", WS_POPUP);
    // The child has its own WS_VISIBLE from the start; only the hidden parent makes the first
    // check false.
    HWND child = MakeWindow("child", WS_CHILD | WS_VISIBLE, parent, 1);
    EXPECT_FALSE(IsWindowVisible(child));
    ShowWindow(parent, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(child));
}

TEST_F(WindowsTest, WindowLongsKeepTheirValues) {
    HWND w = MakeWindow("w", WS_POPUP | WS_CAPTION);
    EXPECT_EQ(LONG(WS_POPUP | WS_CAPTION), GetWindowLongW(w, GWL_STYLE));
    // Setting returns the value that was there before, so the old style comes back here and the
    // new one is read on the next line.
    EXPECT_EQ(LONG(WS_POPUP | WS_CAPTION), SetWindowLongW(w, GWL_STYLE, WS_POPUP));
    EXPECT_EQ(LONG(WS_POPUP), GetWindowLongW(w, GWL_STYLE));
    SetWindowLongW(w, GWL_EXSTYLE, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
    EXPECT_EQ(LONG(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW), GetWindowLongW(w, GWL_EXSTYLE));
    // The 0 is the previous user data of a new window, not a sign of failure; the read that
    // follows confirms that 42 was stored.
    EXPECT_EQ(0, SetWindowLongW(w, GWL_USERDATA, 42));
    EXPECT_EQ(42, GetWindowLongW(w, GWL_USERDATA));
}

TEST_F(WindowsTest, FindWindowMatchesClassAndOrTitle) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TAGWRIGHT";
    ASSERT_NE(0, RegisterClassW(&wc));
    EXPECT_EQ(0, RegisterClassW(&wc)) << "a class registers once";
    // Style 0 makes a top-level window that is not visible, and it is found all the same.
    HWND main = CreateWindowExW(0, u"TAGWRIGHT", u"Tagwright", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(main);
    struct Row {
        const char16_t* cls;
        const char16_t* title;
        bool found;
    };
    // Upper and lower case do not matter for class or title, and a null matches anything. When
    // both are given both must match, as the last two rows show.
    const Row rows[] = {
        {u"TAGWRIGHT", u"Tagwright", true}, {u"tagwright", nullptr, true}, {nullptr, u"TAGWRIGHT", true},
        {u"TAGWRIGHT", u"Other", false},    {u"Other", u"Tagwright", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.found ? main : nullptr, FindWindowW(row.cls, row.title))
            << (row.cls ? "class" : "no class") << " / " << (row.title ? "title" : "no title");
    HWND child = CreateWindowExW(0, u"TAGWRIGHT", u"Child", WS_CHILD, 0, 0, 1, 1, main, nullptr, nullptr, nullptr);
    ASSERT_TRUE(child);
    EXPECT_EQ(nullptr, FindWindowW(nullptr, u"Child")) << "only top-level windows are found";
}

TEST_F(WindowsTest, SetForegroundWithLowBitBringsTheLastActiveOwnedWindow) {
    HWND main = MakeWindow("main", WS_POPUP | WS_VISIBLE);
    HWND dialog = MakeWindow("dialog", WS_POPUP | WS_VISIBLE, main);
    HWND other = MakeWindow("other", WS_POPUP | WS_VISIBLE);
    ASSERT_EQ(other, GetForegroundWindow());
    // The dialog is now both behind the other window and minimised, so the next call has to
    // restore it as well as raise it.
    ShowWindow(dialog, SW_MINIMIZE);

    // The low bit of the handle is a request, not part of its identity: it brings up the window
    // that the main window owns and that was active last.
    EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(main) | 1)));
    EXPECT_EQ(dialog, GetForegroundWindow());
    EXPECT_FALSE(GetWindowLongW(dialog, GWL_STYLE) & WS_MINIMIZE) << "brought forward from the background";

    SetForegroundWindow(other);
    // Cleared after the other window has come forward, so only the change back to the main window
    // is compared.
    Recorder::Get().Clear();
    EXPECT_TRUE(SetForegroundWindow(main));
    EXPECT_EQ(main, GetForegroundWindow());
    // The window losing the front is told before the one gaining it.
    const std::vector<Seen> expected = {{"other", WM_ACTIVATE, WA_INACTIVE}, {"main", WM_ACTIVATE, WA_ACTIVE}};
    EXPECT_TRUE(SameSequence(expected, Recorder::Get().Take({WM_ACTIVATE})));
}

TEST_F(WindowsTest, DestroyingTheActiveWindowActivatesItsOwner) {
    HWND main = MakeWindow("main", WS_POPUP | WS_VISIBLE);
    HWND dialog = MakeWindow("dialog", WS_POPUP | WS_VISIBLE, main);
    // The window shown last is in front; without this the final check could pass with nothing
    // having changed.
    ASSERT_EQ(dialog, GetForegroundWindow());
    DestroyWindow(dialog);
    EXPECT_EQ(main, GetForegroundWindow());
}

TEST_F(WindowsTest, EnableWindowReportsThePreviousState) {
    HWND w = MakeWindow("w", WS_POPUP);
    Recorder::Get().Clear();
    // The result tells whether the window was disabled before: false here as it was enabled, true
    // for the next two calls.
    EXPECT_FALSE(EnableWindow(w, FALSE));
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_TRUE(EnableWindow(w, FALSE));
    EXPECT_TRUE(EnableWindow(w, TRUE));
    EXPECT_TRUE(IsWindowEnabled(w));
    // Three calls but two messages, because the second call disabled a window that was already
    // disabled.
    const std::vector<Seen> expected = {{"w", WM_ENABLE}, {"w", WM_ENABLE}};
    EXPECT_TRUE(SameSequence(expected, Recorder::Get().Take({WM_ENABLE})));
}

TEST_F(WindowsTest, TextsRoundTripAndAreBoundedByTheBuffer) {
    HWND w = MakeWindow("w", WS_POPUP, nullptr, 0, u"Tagwright");
    EXPECT_EQ(9, GetWindowTextLengthW(w));
    WCHAR buf[5];
    // The buffer size includes the terminating zero, so 5 places hold four characters, "Tagw", and
    // the result counts only those four.
    EXPECT_EQ(4, GetWindowTextW(w, buf, 5));
    EXPECT_EQ(std::u16string(u"Tagw"), std::u16string(buf));
    SetWindowTextW(w, u"RFID Setup");
    WCHAR full[32];
    GetWindowTextW(w, full, 32);
    EXPECT_EQ(std::u16string(u"RFID Setup"), std::u16string(full));
}

TEST_F(WindowsTest, ScreenTurnSwapsMetricsAndNotifiesTopLevelWindowsOnly) {
    EXPECT_EQ(480, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(640, GetSystemMetrics(SM_CYSCREEN));
    HWND top = MakeWindow("top", WS_POPUP);
    MakeWindow("child", WS_CHILD, top, 1);
    // Style 0 again makes a hidden top-level window; being hidden does not keep it from being
    // notified.
    HWND hidden = MakeWindow("hidden top", 0);
    Recorder::Get().Clear();
    hostce::window::TurnScreen();
    EXPECT_EQ(640, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(480, GetSystemMetrics(SM_CYSCREEN));
    auto seen = Recorder::Get().Take({WM_SETTINGCHANGE});
    // Sorted by name, since the order in which the windows are told is not part of what is
    // checked.
    std::sort(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.window < b.window; });
    const std::vector<Seen> expected = {{"hidden top", WM_SETTINGCHANGE, SETTINGCHANGE_RESET},
                                        {"top", WM_SETTINGCHANGE, SETTINGCHANGE_RESET}};
    EXPECT_TRUE(SameSequence(expected, seen));
    (void)hidden;
}

TEST_F(WindowsTest, MessageBeepsAreRecordedInOrder) {
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBeep(MB_ICONASTERISK);
    // The whole list is compared, so a beep left over from elsewhere would fail the test too.
    EXPECT_EQ((std::vector<UINT>{MB_ICONEXCLAMATION, MB_ICONASTERISK}), hostce::window::MessageBeeps());
}

TEST_F(WindowsTest, PaintComesWhenNothingElseWaitsAndBeginPaintValidates) {
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE);
    // The window already needs painting since it was shown, yet this message, posted later, is
    // retrieved first.
    PostMessageW(w, WM_USER, 0, 0);
    MSG msg;
    std::vector<UINT> order;
    // The loop ends only because handling WM_PAINT validates the window; while a part stays
    // invalid, PeekMessageW keeps producing the message.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        DispatchMessageW(&msg);
    }
    EXPECT_EQ((std::vector<UINT>{WM_USER, WM_PAINT}), order);
    UpdateWindow(w);
    EXPECT_TRUE(Recorder::Get().Take({WM_USER + 1}).empty());
    InvalidateRect(w, nullptr, FALSE);
    Recorder::Get().Clear();
    // UpdateWindow delivers WM_PAINT straight to the window procedure, so it is recorded here
    // without a message loop.
    UpdateWindow(w);
    EXPECT_EQ(1u, Recorder::Get().Take({WM_PAINT}).size());
}

}  // namespace
