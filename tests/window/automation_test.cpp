// Automation: the screen's picture and the text commands.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>

#include "hostce/automation.h"
#include "hostce/instruments.h"
#include "hostce/window.h"
#include "recorder.h"
#include "templates.h"

using namespace window_test;
namespace automation = hostce::automation;
namespace instruments = hostce::instruments;

namespace {

// The picture with window handles replaced by "H", so that it can be compared whole.
std::string Picture() { return std::regex_replace(instruments::ScreenPicture(), std::regex("(^|\\n)( *)[0-9a-f]+ "), "$1$2H "); }

// Compares the whole picture, so any added, missing or reordered field fails. The template is in
// dialog units and the picture in pixels, here 6/4 across and 13/8 down: 100 x 60 units become 150
// x 97.5, shown as 150x98.
TEST(AutomationTest, ScreenPictureShowsTheWindowTreeWithItsStates) {
    auto t = Dialog(WS_POPUP | WS_VISIBLE, 100, 60,
                    {Control(u"Button", 1055, BS_AUTOCHECKBOX, 0, 0, 40, 10, u"Start"),
                     Control(u"ComboBox", 1402, CBS_DROPDOWNLIST, 0, 12, 40, 30),
                     Control(u"msctls_progress32", 1003, 0, 0, 30, 40, 8)},
                    u"Tagwright");
    HWND dialog = CreateDialogParamW(TestInstance(), Register(400, t), nullptr, RecordingDialogProc, 0);
    CheckDlgButton(dialog, 1055, BST_CHECKED);
    SendDlgItemMessageW(dialog, 1402, CB_ADDSTRING, 0, LPARAM(u"0.5"));
    SendDlgItemMessageW(dialog, 1402, CB_ADDSTRING, 0, LPARAM(u"1.0"));
    // Index 1 is the second entry, which is why the picture gives "1.0" as the combo box's text.
    SendDlgItemMessageW(dialog, 1402, CB_SETCURSEL, 1, 0);
    // A disabled list must still show its entries and selection; only the word "disabled" is
    // added.
    EnableWindow(GetDlgItem(dialog, 1402), FALSE);
    // Children are indented two spaces deeper than their dialog and stand in template order. The
    // combo box is 21 pixels high, its closed size, although the template's 30 units would make
    // 49. The progress bar was sent no messages, so it shows its initial position 0 and range
    // 0..100.
    const std::string expected =
        "screen 480x640\n"
        "  H dialog #32770 \"Tagwright\" (0,0 150x98) visible foreground\n"
        "    H window Button id=1055 \"Start\" (0,0 60x16) visible checked=1\n"
        "    H window ComboBox id=1402 \"1.0\" (0,20 60x21) visible disabled entries=[\"0.5\",\"1.0\"] selection=1\n"
        "    H window msctls_progress32 id=1003 \"\" (0,49 60x13) visible pos=0 range=0..100\n";
    EXPECT_EQ(expected, Picture());
}

TEST(AutomationTest, TextCommandsActAndReply) {
    auto t = Dialog(WS_POPUP | WS_VISIBLE, 100, 60, {Control(u"Button", 1214, BS_AUTOCHECKBOX, 0, 0, 40, 10, u"Beep")});
    HWND dialog = CreateDialogParamW(TestInstance(), Register(401, t), nullptr, RecordingDialogProc, 0);
    char handle[32];
    // The commands take a handle as bare hexadecimal digits without a 0x prefix.
    std::snprintf(handle, sizeof handle, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(dialog)));
    // Each row: a command and its reply.
    const std::pair<std::string, std::string> rows[] = {
        {std::string("tap-id ") + handle + " 1214", "ok"},
        {std::string("tap-id ") + handle + " 9999", "error: not done"},
        {"answer 1", "error: no box open"},
        {"fly", "error: unknown command"},
        {"tap zz", "error: bad argument"},
    };
    // Execute runs a command in this process and returns its reply, so no connection to a server
    // is involved. With a window handle given, a missing control is answered only by "not done";
    // the form without a handle, tested further down, names the reason.
    for (const auto& [command, reply] : rows) EXPECT_EQ(reply, automation::Execute(command)) << command;
    // The first row's tap must have reached the check box, and no later row may have toggled it
    // back.
    EXPECT_EQ(UINT(BST_CHECKED), IsDlgButtonChecked(dialog, 1214));
    EXPECT_EQ("ok", automation::Execute("turn"));
    // Position 0 means the listing starts with this line: after "turn" the width and height are
    // swapped.
    EXPECT_EQ(0u, automation::Execute("list").find("screen 640x480\n"));
}

// Spells a handle as find-window replies with it, so that it can serve both as an expected reply
// and as a command's argument.
std::string HexOf(HWND hwnd) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    return text;
}

// Two dialogs share control id 1214, so a command without a handle has to choose between them. The
// rows run in order on the same windows and build on each other: "foreground" changes which dialog
// is in front for everything after it.
TEST(AutomationTest, ScreenWideCommandsFindControlsFrontFirstAndWindowsByName) {
    auto back_t = Dialog(WS_POPUP | WS_VISIBLE, 100, 60,
                         {Control(u"Button", 1214, BS_AUTOCHECKBOX, 0, 0, 40, 10, u"Beep"),
                          Control(u"ComboBox", 1402, CBS_DROPDOWNLIST, 0, 12, 40, 30)},
                         u"Back");
    back_t.y = 100;  // below the front dialog, where a finger reaches it
    // Each control here stands for one case: 1214 is disabled but has a usable namesake in the
    // back dialog, 1215 is disabled with no namesake, and 1216 gets hidden below. The quotes in
    // the title make find-window handle escapes.
    auto front_t = Dialog(WS_POPUP | WS_VISIBLE, 100, 60,
                          {Control(u"Button", 1214, BS_AUTOCHECKBOX | WS_DISABLED, 0, 0, 40, 10, u"Beep"),
                           Control(u"Button", 1215, BS_AUTOCHECKBOX | WS_DISABLED, 0, 12, 40, 10, u"Picture"),
                           Control(u"Button", 1216, BS_AUTOCHECKBOX, 0, 24, 40, 10, u"Hidden")},
                          u"Front \"Dialog\"");
    HWND back = CreateDialogParamW(TestInstance(), Register(402, back_t), nullptr, RecordingDialogProc, 0);
    HWND front = CreateDialogParamW(TestInstance(), Register(403, front_t), nullptr, RecordingDialogProc, 0);
    SendDlgItemMessageW(back, 1402, CB_ADDSTRING, 0, LPARAM(u"0.5"));
    SendDlgItemMessageW(back, 1402, CB_ADDSTRING, 0, LPARAM(u"1.0"));
    // Hidden only after creation, so the control exists and the refusal must say "hidden" rather
    // than "no such control".
    ShowWindow(GetDlgItem(front, 1216), SW_HIDE);
    // The rows rely on this order; with the back dialog in front, the first tap would not show
    // that a disabled control is passed over.
    ASSERT_EQ(front, GetForegroundWindow());
    // Each row: a command and its reply; a refusal says why.
    const std::pair<std::string, std::string> rows[] = {
        {"tap-id 1214", "ok"},  // the front dialog's control is disabled: the back one's
        {"tap-id 5555", "error: no such control 5555"},
        {"tap-id 1215", "error: control 1215 is disabled"},
        {"tap-id 1216", "error: control 1216 is hidden"},
        {"pick-id 1402 1", "ok"},
        {"pick-id 1402 7", "error: list 1402 has no entry 7 (it has 2)"},
        {"pick-id 1214 0", "error: control 1214 is no list"},
        {"tab 0", "error: no sheet open"},
        {"answer 1", "error: no box open"},
        {"find-window #32770 \"front \\\"dialog\\\"\"", HexOf(front)},
        {"find-window - Back", HexOf(back)},
        {"find-window Static -", "error: no window"},
        {"find-window \"unterminated", "error: unknown command"},
        {"find-window #32770 \"\\u0046ront \\\"dialog\\\"\"", HexOf(front)},
        {"find-window #32770 \"front \\x\"", "error: unknown command"},  // no such escape
        {"foreground " + HexOf(back), "ok"},
        {"is-window " + HexOf(back), "yes"},
        {"is-window 4", "no"},
        {"screen-size", "480x640"},
    };
    for (const auto& [command, reply] : rows) EXPECT_EQ(reply, automation::Execute(command)) << command;
    // Checked after exactly one successful tap; a second one would have cleared it again.
    EXPECT_EQ(UINT(BST_CHECKED), IsDlgButtonChecked(back, 1214));
    // Entry 1 from the accepted pick stays selected: the refused pick of entry 7 must not clear
    // it.
    EXPECT_EQ(1, int(SendDlgItemMessageW(back, 1402, CB_GETCURSEL, 0, 0)));
    EXPECT_EQ(back, GetForegroundWindow());

    // A window over a control keeps a finger from it.
    RECT r;
    GetWindowRect(back, &r);
    // Takes the back dialog's exact rectangle, so both of its controls tried below lie under it.
    HWND cover = CreateWindowExW(0, u"Static", u"Cover", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ("error: control 1214 is covered by the window \"Cover\"", automation::Execute("tap-id 1214"));
    EXPECT_EQ("error: control 1402 is covered by the window \"Cover\"", automation::Execute("pick-id 1402 0"));
    // The box was checked before the cover came, so a tap that got through in spite of the error
    // reply would have cleared it.
    EXPECT_EQ(UINT(BST_CHECKED), IsDlgButtonChecked(back, 1214));
    DestroyWindow(cover);
}

// Compares the complete JSON text, so the order of the fields and the placeholder values of fields
// that do not apply are fixed too. A new field in the output needs a change here for the dialog
// and for both children.
TEST(AutomationTest, JsonDescribesEveryWindowWithItsTemplate) {
    auto t = Dialog(WS_POPUP | WS_VISIBLE, 100, 60,
                    {Control(u"Button", 1055, BS_AUTOCHECKBOX, 0, 0, 40, 10, u"St\"art"),
                     Control(u"ComboBox", 1402, CBS_DROPDOWNLIST, 0, 12, 40, 30)},
                    u"Tagwright");
    // The id registered here, 1050, comes back as the dialog's "template" field; the children
    // report 0.
    HWND dialog = CreateDialogParamW(TestInstance(), Register(1050, t), nullptr, RecordingDialogProc, 0);
    // Adding an entry selects nothing, so the list is expected with one entry, an empty text and
    // selection -1.
    SendDlgItemMessageW(dialog, 1402, CB_ADDSTRING, 0, LPARAM(u"0.5"));
    // Handles and thread ids differ from run to run, so both become H. The pattern takes quoted
    // hexadecimal or a plain number; "owner" is not replaced, as it is "0" throughout.
    std::string json = std::regex_replace(automation::ScreenJson(), std::regex("\"(hwnd|thread)\":(\"[0-9a-f]+\"|[0-9]+)"), "\"$1\":H");
    // The styles are decimal: 2415919168 is 0x90000040, WS_POPUP and WS_VISIBLE plus DS_SETFONT,
    // and 1342177283 is 0x50000003, WS_CHILD and WS_VISIBLE plus the control's own type 3.
    // "checked" is -1 for what has no check state and 0 for an unchecked box. The combo box's
    // "rect" is the closed field, 20 to 41, while "dropped_rect" reaches to 69, the template's
    // full 30 units.
    const std::string expected =
        "{\"screen\":{\"width\":480,\"height\":640},\"windows\":["
        "{\"hwnd\":H,\"owner\":\"0\",\"kind\":\"dialog\",\"class\":\"#32770\",\"id\":0,\"text\":\"Tagwright\","
        "\"rect\":{\"left\":0,\"top\":0,\"right\":150,\"bottom\":98},\"style\":2415919168,\"ex_style\":0,"
        "\"visible\":true,\"enabled\":true,\"foreground\":true,\"minimized\":false,\"z\":0,\"checked\":-1,\"entries\":[],"
        "\"selection\":-1,\"progress\":{\"pos\":0,\"low\":0,\"high\":0},\"image\":0,\"image_handle\":\"0\","
        "\"font\":{\"height\":-11,\"weight\":0,\"italic\":false,\"face\":\"MS Sans Serif\"},\"dropped\":false,"
        "\"dropped_rect\":{\"left\":0,\"top\":0,\"right\":0,\"bottom\":0},\"title_button\":0,\"thread\":H,\"template\":1050,"
        "\"children\":["
        "{\"hwnd\":H,\"owner\":\"0\",\"kind\":\"window\",\"class\":\"Button\",\"id\":1055,\"text\":\"St\\\"art\","
        "\"rect\":{\"left\":0,\"top\":0,\"right\":60,\"bottom\":16},\"style\":1342177283,\"ex_style\":0,"
        "\"visible\":true,\"enabled\":true,\"foreground\":false,\"minimized\":false,\"z\":-1,\"checked\":0,\"entries\":[],"
        "\"selection\":-1,\"progress\":{\"pos\":0,\"low\":0,\"high\":0},\"image\":0,\"image_handle\":\"0\","
        "\"font\":{\"height\":-11,\"weight\":0,\"italic\":false,\"face\":\"MS Sans Serif\"},\"dropped\":false,"
        "\"dropped_rect\":{\"left\":0,\"top\":0,\"right\":0,\"bottom\":0},\"title_button\":0,\"thread\":H,\"template\":0,"
        "\"children\":[]},"
        "{\"hwnd\":H,\"owner\":\"0\",\"kind\":\"window\",\"class\":\"ComboBox\",\"id\":1402,\"text\":\"\","
        "\"rect\":{\"left\":0,\"top\":20,\"right\":60,\"bottom\":41},\"style\":1342177283,\"ex_style\":0,"
        "\"visible\":true,\"enabled\":true,\"foreground\":false,\"minimized\":false,\"z\":-1,\"checked\":-1,\"entries\":[\"0.5\"],"
        "\"selection\":-1,\"progress\":{\"pos\":0,\"low\":0,\"high\":0},\"image\":0,\"image_handle\":\"0\","
        "\"font\":{\"height\":-11,\"weight\":0,\"italic\":false,\"face\":\"MS Sans Serif\"},\"dropped\":false,"
        "\"dropped_rect\":{\"left\":0,\"top\":20,\"right\":60,\"bottom\":69},\"title_button\":0,\"thread\":H,\"template\":0,"
        "\"children\":[]}]}]}";
    EXPECT_EQ(expected, json);
}

}  // namespace
