// Controls as the system's pages use them: taps and their notifications, auto radio groups,
// combo box lists, progress bars, read-only edit boxes.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include "hostce/instruments.h"
#include "recorder.h"
#include "templates.h"

using namespace window_test;
namespace instruments = hostce::instruments;

namespace {

// Tests open a page, call RecordCommands, act on controls and compare what Commands returns. The
// recorder is one object shared by all tests, so its hook is removed both before and after each of
// them.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder::Get().Clear();
        Recorder::Get().SetBehaviour({});
    }
    void TearDown() override { Recorder::Get().SetBehaviour({}); }

    // Opens a modeless dialog from a template registered under the given id; each test uses an id
    // of its own. The recorder is cleared last, so that the messages of the creation itself are
    // not in its record.
    HWND Open(uint16_t id, hostce::DialogTemplate t) {
        HWND dialog = CreateDialogParamW(TestInstance(), Register(id, std::move(t)), nullptr, RecordingDialogProc, 0);
        Recorder::Get().Name(dialog, "page");
        Recorder::Get().Clear();
        return dialog;
    }
    // The WM_COMMAND notifications the page received, as (control id, code).
    static std::vector<std::pair<int, int>> Commands() {
        std::vector<std::pair<int, int>> out;
        for (auto& s : commands_) out.push_back(s);
        // Emptying the list makes each call return only what arrived since the previous one, which
        // lets the tests compare row by row.
        commands_.clear();
        return out;
    }
    static void RecordCommands() {
        // Replaces the hook that SetUp left empty. Call it after the page is set up, or
        // notifications caused by the setup are collected as well.
        Recorder::Get().SetBehaviour([](HWND, UINT m, WPARAM w, LPARAM, LRESULT* r) {
            // Claims WM_COMMAND alone; for other messages the hook returns false.
            if (m != WM_COMMAND) return false;
            // The low word of WPARAM is the control id and the high word the notification code.
            commands_.emplace_back(LOWORD(w), HIWORD(w));
            *r = TRUE;
            return true;
        });
    }
    // Static, because the hook is a lambda without captures and reaches the list only through the
    // class. It therefore outlives a single test, and only Commands empties it.
    static inline std::vector<std::pair<int, int>> commands_;
};

// The scan button page's layout: pictures that report clicks, an auto radio group closed by
// the group box's WS_GROUP, check boxes, and a second radio group after it.
hostce::DialogTemplate ButtonPage() {
    // The order of the entries matters more than their positions: a radio group runs from one
    // WS_GROUP control to the next. So 1209 to 1212 form the first group, 1213 ends it, the check
    // box 1214 follows the group box, and 1240 starts the second group with 1241.
    return Dialog(WS_POPUP | WS_VISIBLE, 300, 300,
                  {Control(u"Static", 1202, SS_ICON | SS_NOTIFY, 15, 12, 21, 20, u"", 1201),
                   Control(u"Static", 1230, SS_LEFT, 15, 60, 21, 20, u"plain"),
                   Control(u"Button", 1209, BS_AUTORADIOBUTTON | WS_GROUP, 21, 39, 20, 18),
                   Control(u"Button", 1210, BS_AUTORADIOBUTTON, 81, 39, 20, 18),
                   Control(u"Button", 1211, BS_AUTORADIOBUTTON, 141, 39, 20, 18),
                   Control(u"Button", 1212, BS_AUTORADIOBUTTON, 201, 39, 20, 18),
                   Control(u"Button", 1213, BS_GROUPBOX | BS_CENTER | WS_GROUP, 3, 0, 236, 73, u"Scan button"),
                   Control(u"Button", 1214, BS_AUTOCHECKBOX | WS_TABSTOP, 12, 88, 105, 12, u"Good"),
                   Control(u"Button", 1240, BS_AUTORADIOBUTTON | WS_GROUP, 12, 120, 20, 18),
                   Control(u"Button", 1241, BS_AUTORADIOBUTTON, 40, 120, 20, 18),
                   Control(u"Button", 1303, BS_PUSHBUTTON, 152, 6, 84, 32, u"Scan")});
}

TEST_F(ControlsTest, TapsNotifyTheParentAsEachControlDoes) {
    HWND page = Open(200, ButtonPage());
    RecordCommands();
    // Each row: the control tapped and the notifications the page receives (none for a group
    // box, or a static without SS_NOTIFY).
    struct Row {
        int control;
        std::vector<std::pair<int, int>> commands;
    };
    const Row rows[] = {
        {1202, {{1202, STN_CLICKED}}}, {1230, {}},         {1213, {}},
        {1214, {{1214, BN_CLICKED}}},  {1303, {{1303, BN_CLICKED}}}, {1211, {{1211, BN_CLICKED}}},
    };
    for (const auto& row : rows) {
        // Tap reports success even where no notification follows: the plain static and the group
        // box can be tapped but stay silent.
        EXPECT_TRUE(instruments::Tap(GetDlgItem(page, row.control))) << row.control;
        // The whole list is compared, so an extra or doubled notification fails as well as a
        // missing one.
        EXPECT_EQ(row.commands, Commands()) << "tapping " << row.control;
    }
}

TEST_F(ControlsTest, AutoRadioButtonsCheckOneOfTheirGroupOnly) {
    HWND page = Open(201, ButtonPage());
    // Gives the second group a checked button from the start, so that the first rows can show it
    // surviving taps in the other group.
    CheckDlgButton(page, 1240, BST_CHECKED);
    CheckDlgButton(page, 1214, BST_CHECKED);
    // Each row: the radio button tapped, and the check state of 1209..1212 and 1240, 1241 after.
    struct Row {
        int tapped;
        std::vector<UINT> checks;
    };
    // The states build up from row to row. Tapping 1209 twice leaves it checked, unlike a check
    // box, which would toggle. Tapping 1241 moves the check away from 1240 while 1209 keeps its
    // own.
    const Row rows[] = {
        {1211, {0, 0, 1, 0, 1, 0}},
        {1209, {1, 0, 0, 0, 1, 0}},
        {1209, {1, 0, 0, 0, 1, 0}},
        {1241, {1, 0, 0, 0, 0, 1}},
        {1212, {0, 0, 0, 1, 0, 1}},
    };
    for (const auto& row : rows) {
        instruments::Tap(GetDlgItem(page, row.tapped));
        std::vector<UINT> checks;
        // The ids stand in the order of the columns in the rows above.
        for (int id : {1209, 1210, 1211, 1212, 1240, 1241}) checks.push_back(IsDlgButtonChecked(page, id));
        EXPECT_EQ(row.checks, checks) << "after tapping " << row.tapped;
        EXPECT_EQ(UINT(BST_CHECKED), IsDlgButtonChecked(page, 1214)) << "the check box is outside every group";
    }
}

TEST_F(ControlsTest, AutoCheckBoxTogglesAndPushButtonsHaveNoCheck) {
    HWND page = Open(202, ButtonPage());
    HWND box = GetDlgItem(page, 1214);
    EXPECT_EQ(BST_UNCHECKED, SendMessageW(box, BM_GETCHECK, 0, 0));
    instruments::Tap(box);
    EXPECT_EQ(BST_CHECKED, SendMessageW(box, BM_GETCHECK, 0, 0));
    instruments::Tap(box);
    EXPECT_EQ(BST_UNCHECKED, SendMessageW(box, BM_GETCHECK, 0, 0));
    // A push button ignores BM_SETCHECK, so the state read back is still unchecked.
    SendDlgItemMessageW(page, 1303, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(BST_UNCHECKED, SendDlgItemMessageW(page, 1303, BM_GETCHECK, 0, 0));
}

TEST_F(ControlsTest, HiddenOrDisabledControlsTakeNoTaps) {
    HWND page = Open(203, ButtonPage());
    RecordCommands();
    EnableWindow(GetDlgItem(page, 1214), FALSE);
    ShowWindow(GetDlgItem(page, 1303), SW_HIDE);
    EXPECT_FALSE(instruments::Tap(GetDlgItem(page, 1214)));
    EXPECT_FALSE(instruments::Tap(GetDlgItem(page, 1303)));
    // Disables only the dialog: 1211 is itself visible and was never disabled, so the refusal must
    // come from its parent's state.
    EnableWindow(page, FALSE);
    EXPECT_FALSE(instruments::Tap(GetDlgItem(page, 1211))) << "a disabled dialog's controls are disabled too";
    // Covers all three refused taps at once; the next check adds that the disabled box was not
    // toggled silently either.
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(UINT(BST_UNCHECKED), IsDlgButtonChecked(page, 1214));
}

// Two lists, so that a test can move the focus from one to the other. Both are tab stops, and 1402
// comes first, which makes it the one to get the focus on activation.
hostce::DialogTemplate ListsPage() {
    return Dialog(WS_POPUP | WS_VISIBLE, 300, 300,
                  {Control(u"ComboBox", 1402, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 152, 6, 72, 35),
                   Control(u"ComboBox", 1406, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 152, 43, 72, 35)});
}

TEST_F(ControlsTest, ComboBoxEntriesAndSelection) {
    HWND page = Open(204, ListsPage());
    HWND list = GetDlgItem(page, 1402);
    EXPECT_EQ(CB_ERR, SendMessageW(list, CB_GETCURSEL, 0, 0)) << "nothing selected at first";
    for (const char16_t* text : {u"0.5", u"0.6", u"9.9"}) {
        // The count before the call equals the index that a new last entry gets: 0, 1, then 2.
        LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
        EXPECT_EQ(count, SendMessageW(list, CB_ADDSTRING, 0, LPARAM(text))) << "unsorted: each entry goes last";
    }
    EXPECT_EQ(3, SendMessageW(list, CB_GETCOUNT, 0, 0));
    // Each row: CB_SETCURSEL's argument, its result, and CB_GETCURSEL after.
    const std::tuple<WPARAM, LRESULT, LRESULT> rows[] = {
        {2, 2, 2}, {0, 0, 0}, {3, CB_ERR, CB_ERR}, {WPARAM(-1), CB_ERR, CB_ERR}, {1, 1, 1}};
    // With three entries, index 3 is out of range: it returns CB_ERR and also drops the selection
    // 0 made just before. WPARAM(-1) clears the selection and returns CB_ERR too, although that is
    // its proper use. The last row selects entry 1 again, so that the reset below has a selection
    // to remove.
    for (auto [index, result, after] : rows) {
        EXPECT_EQ(result, SendMessageW(list, CB_SETCURSEL, index, 0)) << "CB_SETCURSEL " << index;
        EXPECT_EQ(after, SendMessageW(list, CB_GETCURSEL, 0, 0)) << "CB_SETCURSEL " << index;
    }
    WCHAR text[8];
    // The result is the text's length without its terminator, which is written too: "9.9" gives 3
    // and fills four characters of the buffer.
    EXPECT_EQ(3, SendMessageW(list, CB_GETLBTEXT, 2, LPARAM(text)));
    EXPECT_EQ(std::u16string(u"9.9"), std::u16string(text));
    EXPECT_EQ(CB_ERR, SendMessageW(list, CB_GETLBTEXT, 3, LPARAM(text)));
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(0, SendMessageW(list, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(CB_ERR, SendMessageW(list, CB_GETCURSEL, 0, 0));
}

TEST_F(ControlsTest, PickingAListEntryGivesAUsersNotifications) {
    HWND page = Open(205, ListsPage());
    for (int id : {1402, 1406})
        for (const char16_t* text : {u"a", u"b", u"c"}) SendDlgItemMessageW(page, id, CB_ADDSTRING, 0, LPARAM(text));
    ASSERT_EQ(GetFocus(), GetDlgItem(page, 1402)) << "the dialog's activation gave its first tab stop the focus";
    // Without this the list would already hold the focus, and the pick could not show
    // CBN_SETFOCUS. It comes before RecordCommands, so the loss of focus here is not collected.
    SetFocus(nullptr);
    RecordCommands();
    ASSERT_TRUE(instruments::PickEntry(GetDlgItem(page, 1402), 2));
    // The order is part of the expectation: focus, opening, changed selection, confirmation,
    // closing.
    const std::vector<std::pair<int, int>> first = {{1402, CBN_SETFOCUS}, {1402, CBN_DROPDOWN}, {1402, CBN_SELCHANGE},
                                                    {1402, CBN_SELENDOK}, {1402, CBN_CLOSEUP}};
    EXPECT_EQ(first, Commands());
    EXPECT_EQ(2, SendDlgItemMessageW(page, 1402, CB_GETCURSEL, 0, 0));

    // The other list takes the focus from the first; opening and closing it picks nothing.
    ASSERT_TRUE(instruments::PickEntry(GetDlgItem(page, 1406), -1));
    // The focus leaves the old list before the new one gets it. Closing without a pick gives
    // CBN_SELENDCANCEL in place of CBN_SELENDOK, and no CBN_SELCHANGE.
    const std::vector<std::pair<int, int>> second = {{1402, CBN_KILLFOCUS}, {1406, CBN_SETFOCUS}, {1406, CBN_DROPDOWN},
                                                     {1406, CBN_SELENDCANCEL}, {1406, CBN_CLOSEUP}};
    EXPECT_EQ(second, Commands());
    EXPECT_EQ(CB_ERR, SendDlgItemMessageW(page, 1406, CB_GETCURSEL, 0, 0));
    // The entries are 0 to 2. The refusal comes before the list is opened, so not even
    // CBN_DROPDOWN may arrive.
    EXPECT_FALSE(instruments::PickEntry(GetDlgItem(page, 1406), 3)) << "no such entry";
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ControlsTest, ProgressBarStepsThroughItsRangeAndStartsOverPastTheEnd) {
    // The page lacks WS_VISIBLE: the bar keeps its range and position whether or not it is shown.
    HWND page = Open(206, Dialog(WS_POPUP, 147, 73, {Control(u"msctls_progress32", 1003, PBS_SMOOTH | WS_BORDER, 15, 51, 117, 14)}));
    HWND bar = GetDlgItem(page, 1003);
    // The limits are packed as low word and high word: 0x140000 is 0 and 0x14, so the range
    // becomes 0 to 20. The result is the previous range, here the default 0 to 100.
    EXPECT_EQ(MAKELONG(0, 100), SendMessageW(bar, PBM_SETRANGE, 0, 0x140000));
    // Returns the previous step, by default 10.
    EXPECT_EQ(10, SendMessageW(bar, PBM_SETSTEP, 1, 0));
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    // PBM_STEPIT returns the position before the step, hence i and not i + 1.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(i, SendMessageW(bar, PBM_STEPIT, 0, 0));
    EXPECT_EQ(20, SendMessageW(bar, PBM_GETPOS, 0, 0)) << "full after 20 steps";
    // From 20 a step of 1 would reach 21, past the upper limit, so the bar wraps round to 1
    // instead of stopping at 20.
    SendMessageW(bar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(1, SendMessageW(bar, PBM_GETPOS, 0, 0)) << "past the end it starts over";
    PBRANGE range{};
    // With TRUE the message returns the lower limit; the structure receives both.
    EXPECT_EQ(0, SendMessageW(bar, PBM_GETRANGE, TRUE, LPARAM(&range)));
    EXPECT_EQ(20, range.iHigh);
    // The result is the old position, 1. Unlike a step, a position set too high does not wrap: 50
    // becomes 20.
    EXPECT_EQ(1, SendMessageW(bar, PBM_SETPOS, 50, 0));
    EXPECT_EQ(20, SendMessageW(bar, PBM_GETPOS, 0, 0)) << "positions are kept in the range";
}

TEST_F(ControlsTest, ReadOnlyMultiLineEditHoldsItsTextWithoutChangeNotices) {
    HWND page = Open(207, Dialog(WS_POPUP, 300, 300,
                                 {Control(u"Edit", 1304, ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_BORDER, 3, 40,
                                          236, 114)}));
    RecordCommands();
    HWND edit = GetDlgItem(page, 1304);
    // ES_READONLY bars the user from typing, not the program from setting the text.
    EXPECT_TRUE(SendMessageW(edit, WM_SETTEXT, 0, LPARAM(u"<ERROR>")));
    EXPECT_EQ(7, SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
    WCHAR text[16];
    // The 16 counts characters of the buffer including the terminator, while the result, 7, leaves
    // the terminator out.
    EXPECT_EQ(7, SendMessageW(edit, WM_GETTEXT, 16, LPARAM(text)));
    EXPECT_EQ(std::u16string(u"<ERROR>"), std::u16string(text));
    EXPECT_TRUE(Commands().empty()) << "no EN_CHANGE for a multi-line edit's WM_SETTEXT";
}

}  // namespace
