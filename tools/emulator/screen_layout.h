// Where things are on the device's screen, read from the running programs' window trees (the
// document of ScreenJson, programs.h): the order the windows are drawn in, the parts of the
// controls that are not windows of their own (tabs, the entries of an open list, the title
// bar's button), and the automation command that a tap at a point becomes. The picture
// (screen_picture.h) is drawn by the same geometry, so a tap lands where the picture shows it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json.h"

namespace emulator {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
// A window's "rect" (or any {"left","top","right","bottom"} member).
Rect RectOf(const Json& rect);

// The shell's bar across the top: the foreground window's title and its title bar button.
constexpr int kTaskbarHeight = 26;
Rect TitleButtonRect(int screen_width);

struct ScreenWindow {
    int pid = 0;
    const Json* window = nullptr;  // a window of the screen document
};

// The top-level windows that show (visible, not minimised), back to front: each program's
// windows as it orders them (front first in its list), programs in pid order with the newest
// in front. Pointers into `screen`, which must outlive the result.
std::vector<ScreenWindow> DrawingOrder(const Json& screen);
// The foreground window that shows, if any.
std::optional<ScreenWindow> ForegroundWindow(const Json& screen);

// A check box's or radio button's box: at the left of the control, centred vertically.
constexpr int kCheckBoxSize = 13;
Rect CheckBoxRect(const Rect& control);

// A property sheet's tab strip divides its width equally among its tabs.
Rect TabRect(const Json& tab_strip, size_t index);
// An open drop-down list lies below its field, down to the bottom of "dropped_rect", one entry
// a line.
constexpr int kListItemHeight = 20;
Rect ListRect(const Json& combo);
// How many entries the open list shows (at least one), and the first of them: entries that do
// not fit are scrolled off, the selection stays in view.
int ListRows(const Json& combo);
int ListTopIndex(const Json& combo);
// An entry's line; empty when it is scrolled off.
Rect ListItemRect(const Json& combo, size_t index);

// What a tap at a point of the screen does: the automation command for program `pid` ("tap",
// "pick", "tab" or "ok" with window handles), and what it is in words.
struct ScreenTap {
    int pid = 0;
    std::string command;
    std::string description;
    Json control;  // the window tapped (null for the title bar's button)
};
// Nothing when the point holds no control: the screen's background, a window's own surface.
std::optional<ScreenTap> TapAt(const Json& screen, int x, int y);

}  // namespace emulator
