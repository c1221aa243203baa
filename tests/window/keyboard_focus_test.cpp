// Keys and focus as a device has them: the keyboard's keys reach the focused control of the
// window in front, with the dialog manager's keys and each control's own; the focus moves
// with activation, with hidden or disabled controls and around message boxes.
#include <gtest/gtest.h>
#include <windows.h>

#include <utility>
#include <vector>

#include "hostce/window.h"
#include "hostce/window_directory.h"
#include "recorder.h"
#include "templates.h"

using namespace window_test;

namespace {

// The ids rise in the same order as the controls stand in the template, which is also the order
// Tab goes through them.
constexpr int kCheck = 11, kPush = 12, kList = 13, kEdit = 14, kOther = 15;

// The commands the dialog got: control id and notification code.
std::vector<std::pair<int, int>> g_commands;

// Returns FALSE even for the commands it notes, so the dialog manager and the controls carry on as
// if nothing had listened.
BOOL CALLBACK CommandDialogProc(HWND, UINT msg, WPARAM wparam, LPARAM) {
    if (msg == WM_COMMAND) g_commands.emplace_back(LOWORD(wparam), HIWORD(wparam));
    return FALSE;
}

hostce::DialogTemplate KeysDialog() {
    return Dialog(WS_POPUP | WS_VISIBLE, 200, 150,
                  {Control(u"Button", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 80, 14, u"Check"),
                   Control(u"Button", kPush, BS_PUSHBUTTON | WS_TABSTOP, 10, 30, 80, 14, u"Push"),
                   Control(u"ComboBox", kList, CBS_DROPDOWNLIST | WS_TABSTOP, 10, 50, 80, 60),
                   Control(u"Edit", kEdit, WS_TABSTOP, 10, 70, 80, 14),
                   Control(u"Button", kOther, BS_PUSHBUTTON | WS_TABSTOP, 10, 90, 80, 14, u"Other")});
}

// Handles what waits for this thread as an application's loop does with a modeless dialog.
void Pump(HWND dialog) {
    MSG msg;
    // The dialog manager sees each message first. What it takes, such as Tab or Enter, must not be
    // dispatched again; the rest is translated, which is what turns key presses into characters
    // for the edit box and the list.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
}

struct Key {
    uint8_t vk;
    bool shift = false;
};

void Type(HWND dialog, std::initializer_list<Key> keys) {
    for (const Key& k : keys) {
        if (k.shift) hostce::window::DeliverKey(VK_SHIFT, false);
        hostce::window::DeliverKey(k.vk, false);
        hostce::window::DeliverKey(k.vk, true);
        if (k.shift) hostce::window::DeliverKey(VK_SHIFT, true);
    }
    Pump(dialog);
}

class KeyboardFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_commands.clear();
        dialog_ = CreateDialogParamW(TestInstance(), Register(140, KeysDialog()), nullptr, CommandDialogProc, 0);
        ASSERT_NE(dialog_, nullptr);
        HWND list = GetDlgItem(dialog_, kList);
        for (const char16_t* entry : {u"0.5", u"1.0", u"2.5", u"2.8"}) SendMessageW(list, CB_ADDSTRING, 0, LPARAM(entry));
        // The list starts at entry 0, "0.5"; the digit and arrow tests count from there.
        SendMessageW(list, CB_SETCURSEL, 0, 0);
        Pump(dialog_);
        // Cleared after the pump, so that neither sent nor posted commands from creating and
        // filling the dialog count in a test.
        g_commands.clear();
    }
    void TearDown() override {
        if (IsWindow(dialog_)) DestroyWindow(dialog_);
    }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    HWND dialog_ = nullptr;
};

TEST_F(KeyboardFocusTest, TheDialogInFrontHasTheFocusAtItsFirstTabStop) {
    EXPECT_EQ(GetForegroundWindow(), dialog_);
    EXPECT_EQ(GetFocus(), Item(kCheck));
}

TEST_F(KeyboardFocusTest, KeysWorkTheFocusedControlAndTheDialogManager) {
    // Each row: the control with the focus, the keys, then the commands the dialog gets, the
    // control that has the focus, and the state the keys leave.
    struct Row {
        const char* what;
        int focus;
        std::vector<Key> keys;
        std::vector<std::pair<int, int>> commands;
        int focus_after;
    };
    // The template has no default button and no Cancel button, yet Enter away from a push button
    // gives IDOK and Escape gives IDCANCEL. In the list, '2' moves from "0.5" to "2.5", and a
    // second '2' goes on to "2.8" instead of staying.
    const std::vector<Row> rows = {
        {"space clicks a check box", kCheck, {{VK_SPACE}}, {{kCheck, BN_CLICKED}}, kCheck},
        {"space clicks a push button", kPush, {{VK_SPACE}}, {{kPush, BN_CLICKED}}, kPush},
        {"enter presses the focused push button", kPush, {{VK_RETURN}}, {{kPush, BN_CLICKED}}, kPush},
        {"enter elsewhere is the default button", kCheck, {{VK_RETURN}}, {{IDOK, BN_CLICKED}}, kCheck},
        {"escape is cancel", kEdit, {{VK_ESCAPE}}, {{IDCANCEL, BN_CLICKED}}, kEdit},
        {"tab moves to the next tab stop", kCheck, {{VK_TAB}}, {}, kPush},
        {"tab from the last goes round", kOther, {{VK_TAB}}, {}, kCheck},
        {"shift tab moves back", kPush, {{VK_TAB, true}}, {}, kCheck},
        {"a digit picks the entry that begins with it", kList, {{'2'}}, {{kList, CBN_SELCHANGE}}, kList},
        {"the same digit again picks the next one", kList, {{'2'}, {'2'}}, {{kList, CBN_SELCHANGE}, {kList, CBN_SELCHANGE}}, kList},
        {"down picks the next entry", kList, {{VK_DOWN}}, {{kList, CBN_SELCHANGE}}, kList},
        {"letters go into an edit box", kEdit, {{'A', true}, {'B'}}, {{kEdit, EN_CHANGE}, {kEdit, EN_CHANGE}}, kEdit},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // All rows share one dialog, so the check mark, the selection and the text are put back
        // before each.
        SendMessageW(Item(kCheck), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageW(Item(kList), CB_SETCURSEL, 0, 0);
        SetWindowTextW(Item(kEdit), u"");
        SetFocus(Item(row.focus));
        Pump(dialog_);
        // Setting the text and moving the focus send commands of their own, such as EN_CHANGE and
        // CBN_SETFOCUS, so the list is emptied only after them.
        g_commands.clear();
        std::vector<Key> keys = row.keys;
        // Each key is typed and handled on its own, unlike the run of keys typed in one call in
        // the next test.
        for (const Key& k : keys) Type(dialog_, {k});
        EXPECT_EQ(g_commands, row.commands);
        EXPECT_EQ(GetFocus(), Item(row.focus_after));
    }
}

TEST_F(KeyboardFocusTest, KeysLeaveTheirStateInTheControls) {
    SetFocus(Item(kCheck));
    Type(dialog_, {{VK_SPACE}});
    EXPECT_EQ(SendMessageW(Item(kCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
    SetFocus(Item(kList));
    Type(dialog_, {{'2'}, {'2'}});
    // The first '2' selects entry 2, "2.5", and the second entry 3, "2.8"; the up key below goes
    // back to 2.
    EXPECT_EQ(SendMessageW(Item(kList), CB_GETCURSEL, 0, 0), 3);
    Type(dialog_, {{VK_UP}});
    EXPECT_EQ(SendMessageW(Item(kList), CB_GETCURSEL, 0, 0), 2);
    SetFocus(Item(kEdit));
    Type(dialog_, {{'H', true}, {'I'}, {VK_OEM_1, true}, {VK_BACK}, {'1', true}});
    WCHAR text[16];
    GetWindowTextW(Item(kEdit), text, 16);
    EXPECT_EQ(std::u16string(text), u"Hi!");
}

TEST_F(KeyboardFocusTest, NoKeyReachesAWindowWhenNoneOfThisProgramIsInFront) {
    SetFocus(Item(kCheck));
    ShowWindow(dialog_, SW_MINIMIZE);  // nothing else is in front
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    // The check box had the focus before the dialog went back, so a key delivered by focus alone
    // would still tick it or send a command.
    Type(dialog_, {{VK_SPACE}, {VK_RETURN}});
    EXPECT_TRUE(g_commands.empty());
    EXPECT_EQ(SendMessageW(Item(kCheck), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(KeyboardFocusTest, FocusFollowsHiddenAndDisabledControls) {
    SetFocus(Item(kPush));
    EnableWindow(Item(kPush), FALSE);
    // The focus goes forward to the next tab stop that can take it, not back to the first: from
    // Push to the list, then past the hidden list to the edit box.
    EXPECT_EQ(GetFocus(), Item(kList));
    ShowWindow(Item(kList), SW_HIDE);
    EXPECT_EQ(GetFocus(), Item(kEdit));
}

TEST_F(KeyboardFocusTest, ActivationGivesTheFocusBackToTheControlThatHadIt) {
    SetFocus(Item(kEdit));
    HWND other = MakeWindow("other", WS_POPUP | WS_VISIBLE);
    Pump(dialog_);
    EXPECT_EQ(GetForegroundWindow(), other);
    // The new window has no controls, so it takes the focus itself.
    EXPECT_EQ(GetFocus(), other);
    SetForegroundWindow(dialog_);
    Pump(dialog_);
    // The dialog gives the focus back to the edit box it had when it was deactivated, not to its
    // first tab stop.
    EXPECT_EQ(GetFocus(), Item(kEdit));
    DestroyWindow(other);
}

TEST_F(KeyboardFocusTest, FocusComesBackAfterAMessageBoxCloses) {
    SetFocus(Item(kPush));
    hostce::window::AnswerMessageBoxesWith(IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, u"Note", u"", MB_OK | MB_SETFOREGROUND), IDOK);
    // The answer set above outlasts the box, so it is put back to 0 before other tests open
    // theirs.
    hostce::window::AnswerMessageBoxesWith(0);
    EXPECT_EQ(GetForegroundWindow(), dialog_);
    EXPECT_EQ(GetFocus(), Item(kPush));
}

TEST_F(KeyboardFocusTest, AComboBoxHearsTheFocusComeAndGo) {
    SetFocus(Item(kList));
    SetFocus(Item(kEdit));
    std::vector<std::pair<int, int>> list_commands;
    // The edit box also reports its focus to the dialog, so only the list's commands are compared.
    // No Pump runs in this test, so both must arrive while SetFocus itself runs.
    for (auto c : g_commands)
        if (c.first == kList) list_commands.push_back(c);
    EXPECT_EQ(list_commands, (std::vector<std::pair<int, int>>{{kList, CBN_SETFOCUS}, {kList, CBN_KILLFOCUS}}));
}

}  // namespace
