// Instruments: everything a user can do on the simulated device's screen, for tests and tools.
//
// Contract:
// - Reading (ListWindows, Describe, ScreenPicture) never sends messages: it reads the window
//   system's state, so it works while the owner threads are busy.
// - Acting works as a user would: input reaches the control as messages posted to the
//   control's own thread (a tap is WM_LBUTTONDOWN + WM_LBUTTONUP). Called from another thread,
//   an action returns when the input has been handled: its dispatch returned, or the thread
//   took it and is idle in a message wait (a modal loop it entered meanwhile); false after
//   timeout_ms of real time. What happens after the handler (a modal loop ending, its window
//   going) may still be under way: WaitUntilIdle waits for that. Called from the
//   control's own thread (single-threaded tests), it handles the waiting messages before it
//   returns. Hidden or disabled controls, and controls of a disabled window, take no input:
//   the action returns false and nothing happens.
// - A list pick gives the notifications of a user's pick: CBN_SETFOCUS when the list takes the
//   focus (CBN_KILLFOCUS to the control that had it), CBN_DROPDOWN, CBN_SELCHANGE,
//   CBN_SELENDOK, CBN_CLOSEUP; index -1 opens and closes the list without a pick
//   (CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP).
// - Every operation is also a text command of automation (hostce/automation.h), served to the
//   device's other processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ce/window.h"

namespace hostce::instruments {

constexpr int kDefaultTimeoutMs = 10000;

// The font a window draws its text with (WM_SETFONT, or a dialog's template font).
struct FontInfo {
    int height = 0;            // LOGFONTW lfHeight: negative for a character height in pixels
    int weight = 0;
    bool italic = false;
    std::string face;          // UTF-8
};

struct WindowInfo {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    std::string kind;          // "window", "dialog", "message box", "property sheet", "menu bar"
    std::string class_name;
    int id = 0;
    std::string text;          // UTF-8
    RECT rect{};               // screen pixels
    uint32_t style = 0, ex_style = 0;
    bool visible = false;      // the window and all its parents are shown
    bool enabled = false;
    bool foreground = false;
    bool minimized = false;    // always false: the device has no minimised state
    int z = -1;                // top-level windows: place in the device's order of every
                               // program's windows, 0 in front; -1 for children
    int checked = -1;          // buttons with a check state: 0, 1 or 2; -1 for others
    std::vector<std::string> entries;  // combo box entries or tab titles
    int selection = -1;        // combo box or tab strip selection (-1: none)
    int progress_pos = 0, progress_low = 0, progress_high = 0;
    uint32_t image = 0;        // static: the template's bitmap or icon id
    uintptr_t image_handle = 0;  // static: the bitmap or icon it shows (ImagePixels reads it)
    bool has_font = false;
    FontInfo font;
    bool dropped = false;      // drop-down combo box: its list is open
    RECT dropped_rect{};       // drop-down combo box: CB_GETDROPPEDCONTROLRECT (box and open list)
    int title_button = 0;      // IDOK or IDCANCEL when the title bar shows the window's OK or X
    uint32_t thread = 0;
    uint16_t dialog_template = 0;  // dialogs made from a template loaded by resource id: that id
    std::vector<WindowInfo> children;
};

// Top-level windows, front first, each with its tree of child windows.
std::vector<WindowInfo> ListWindows();
bool Describe(HWND hwnd, WindowInfo* out);
// A descendant of `top` with this control id (depth first; pages of a sheet included).
HWND FindControl(HWND top, int id);
// The first visible, enabled control with this id in the top-level windows, front first.
HWND FindControlOnScreen(int id);
// What covers the middle of the control on the device's screen (a window of any program in
// front of the control's own window), in words; empty when a finger can reach it.
std::string CoveredBy(HWND control);
// The foreground window if it is a property sheet, else the only property sheet; or null.
HWND FindPropertySheet();
// The newest message box still open, or null.
HWND OpenMessageBox();
// Waits (real time) until a message box is open; the newest one, or null on timeout.
HWND WaitForMessageBox(int timeout_ms = kDefaultTimeoutMs);

// Waits until the window's thread is idle in a message wait with nothing queued.
bool WaitUntilIdle(HWND window, int timeout_ms = kDefaultTimeoutMs);

bool Tap(HWND control, int timeout_ms = kDefaultTimeoutMs);
bool PickEntry(HWND combo, int index, int timeout_ms = kDefaultTimeoutMs);
bool SwitchTab(HWND sheet, int index, int timeout_ms = kDefaultTimeoutMs);
// The OK/Done of the title bar (a property sheet's OK, a dialog's SHInitDialog button, a
// message box's OK). Null: the foreground window.
bool PressOk(HWND window = nullptr, int timeout_ms = kDefaultTimeoutMs);
// Taps the box's button `answer` (IDOK, IDYES, ...); returns when the box has closed. Null
// box: the newest open box. False when there is no such box or button.
bool AnswerMessageBox(int answer, HWND box = nullptr, int timeout_ms = kDefaultTimeoutMs);
void TurnScreen();

// A bitmap's or icon's pixels, 0xAARRGGBB rows from the top (alpha 0 where an icon's mask is
// transparent, else 0xFF); false when the handle is neither.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};
bool ImagePixels(uintptr_t image_handle, Pixels* out);

// A plain-text picture of the screen: one line per window, indented by depth.
std::string ScreenPicture();

// This program's frontmost window of that class and title (either null: any; compared without
// case): FindWindowW without the device's other programs.
HWND FindOwnWindow(LPCWSTR class_name, LPCWSTR title);
// The answers a message box's buttons give, left to right; empty for anything else.
std::vector<int> MessageBoxButtons(HWND box);


}  // namespace hostce::instruments
