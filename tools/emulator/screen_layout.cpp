// Where things are on the device's screen, and what a tap at a point does.
#include "screen_layout.h"

#include <algorithm>
#include <cstdint>

namespace emulator {

namespace {

bool Shows(const Json& window) { return window["visible"].AsBool(); }

// An id of 0 and an empty text are left out, so the words stay short: class "Button", id 5 and
// text "Go" give `Button 5 "Go"`, while a nameless static gives just "Static".
std::string Describe(const Json& control) {
    std::string what = control["class"].AsString();
    if (control["id"].AsInt()) what += " " + std::to_string(control["id"].AsInt());
    if (!control["text"].AsString().empty()) what += " \"" + control["text"].AsString() + "\"";
    return what;
}

// The first open drop-down list in the window's tree.
const Json* OpenList(const Json& window) {
    for (const auto& child : window["children"].AsArray()) {
        // A hidden child is passed over with its whole subtree, so a list marked as dropped under
        // a hidden parent is not found.
        if (!Shows(child)) continue;
        if (child["dropped"].AsBool()) return &child;
        if (const Json* found = OpenList(child)) return found;
    }
    return nullptr;
}

// The topmost showing child under the point, depth first (earlier siblings lie above later
// ones, as the dialog manager creates them); the window itself when no child is there.
const Json* ControlAt(const Json& window, const Json** parent, int x, int y) {
    for (const auto& child : window["children"].AsArray()) {
        if (!Shows(child) || !RectOf(child["rect"]).Contains(x, y)) continue;
        *parent = &window;
        // The search commits to the first child that holds the point and never returns to that
        // child's later siblings. `parent` is written just before each step down, so it stays as
        // the caller set it when `window` itself is the answer.
        return ControlAt(child, parent, x, y);
    }
    return &window;
}

// The index in the command is the entry's place in the whole list, not its row on the screen.
// Entries scrolled off have an empty rectangle, which holds no point, so they cannot be picked.
std::optional<ScreenTap> TapInList(int pid, const Json& combo, int x, int y) {
    std::string hwnd = combo["hwnd"].AsString();
    for (size_t i = 0; i < combo["entries"].Size(); ++i)
        if (ListItemRect(combo, i).Contains(x, y))
            return ScreenTap{pid, "pick " + hwnd + " " + std::to_string(i),
                             "entry " + std::to_string(i) + " of " + Describe(combo), combo};
    // Anywhere else the tap closes the list without a pick.
    return ScreenTap{pid, "pick " + hwnd + " -1", "closing the list of " + Describe(combo), combo};
}

}  // namespace

Rect RectOf(const Json& rect) {
    return Rect{int(rect["left"].AsInt()), int(rect["top"].AsInt()), int(rect["right"].AsInt()),
                int(rect["bottom"].AsInt())};
}

Rect TitleButtonRect(int screen_width) { return Rect{screen_width - 48, 0, screen_width, kTaskbarHeight}; }

std::vector<ScreenWindow> DrawingOrder(const Json& screen) {
    // Back to front: the device's one order of every program's windows ("z", 0 in front); a
    // window outside it (none has, unless the order is full) behind the others, by program.
    struct Placed {
        ScreenWindow window;
        int64_t z;
    };
    std::vector<Placed> placed;
    for (const auto& program : screen["programs"].AsArray()) {
        int pid = int(program["pid"].AsInt());
        const auto& windows = program["windows"].AsArray();
        // Each program lists its windows front first, so they are added in reverse: the stable
        // sort below keeps that back-to-front order among windows of equal depth.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (Shows(*it)) placed.push_back(Placed{ScreenWindow{pid, &*it}, (*it)["z"].AsInt(-1)});
    }
    auto depth = [](const Placed& p) { return p.z < 0 ? INT64_MAX : p.z; };
    // Descending depth puts the front window last: z values 2, -1 and 0 come out as -1, 2, 0.
    std::stable_sort(placed.begin(), placed.end(), [&](const Placed& a, const Placed& b) { return depth(a) > depth(b); });
    std::vector<ScreenWindow> order;
    for (const auto& p : placed) order.push_back(p.window);
    return order;
}

std::optional<ScreenWindow> ForegroundWindow(const Json& screen) {
    auto order = DrawingOrder(screen);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it->window)["foreground"].AsBool()) return *it;
    return std::nullopt;
}

Rect CheckBoxRect(const Rect& control) {
    // Whole-pixel centring: in a control from 10 to 30 the spare 7 pixels halve to 3, so the box
    // runs from 13 to 26.
    int top = control.top + (control.Height() - kCheckBoxSize) / 2;
    return Rect{control.left + 1, top, control.left + 1 + kCheckBoxSize, top + kCheckBoxSize};
}

Rect TabRect(const Json& tab_strip, size_t index) {
    Rect strip = RectOf(tab_strip["rect"]);
    // Counting at least one tab keeps the division below defined for a strip without entries.
    size_t count = std::max<size_t>(1, tab_strip["entries"].Size());
    int width = strip.Width() / int(count);
    Rect tab{strip.left + int(index) * width, strip.top, 0, strip.bottom};
    // The last tab takes what the division left over: three tabs in 100 pixels are 33, 33 and 34
    // wide.
    tab.right = index + 1 == count ? strip.right : tab.left + width;
    return tab;
}

Rect ListRect(const Json& combo) {
    Rect field = RectOf(combo["rect"]);
    return Rect{field.left, field.bottom, field.right, std::max(field.bottom, RectOf(combo["dropped_rect"]).bottom)};
}

int ListRows(const Json& combo) { return std::max(1, ListRect(combo).Height() / kListItemHeight); }

int ListTopIndex(const Json& combo) {
    // With 10 entries and 4 rows the top is at most 6: selection 3 gives 3, selection 8 gives 6,
    // and no selection (-1) gives 0.
    return std::clamp(int(combo["selection"].AsInt()), 0, std::max(0, int(combo["entries"].Size()) - ListRows(combo)));
}

Rect ListItemRect(const Json& combo, size_t index) {
    Rect list = ListRect(combo);
    int row = int(index) - ListTopIndex(combo);
    if (row < 0 || row >= ListRows(combo)) return Rect{};
    // The cut at the list's bottom matters when the list is lower than one line, because ListRows
    // still counts one row then.
    return Rect{list.left, list.top + row * kListItemHeight, list.right,
                std::min(list.bottom, list.top + (row + 1) * kListItemHeight)};
}

std::optional<ScreenTap> TapAt(const Json& screen, int x, int y) {
    int width = int(screen["width"].AsInt());
    if (auto foreground = ForegroundWindow(screen); foreground && y < kTaskbarHeight) {
        const Json& window = *foreground->window;
        if (window["title_button"].AsInt() && TitleButtonRect(width).Contains(x, y))
            return ScreenTap{foreground->pid, "ok " + window["hwnd"].AsString(), "the title bar's button", Json()};
    }
    auto order = DrawingOrder(screen);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Json& top = *it->window;
        // This comes before the test of the window's rectangle because an open list may reach
        // outside its window, and because a tap elsewhere closes it. Windows further in front have
        // had their turn by now.
        if (const Json* list = OpenList(top)) return TapInList(it->pid, *list, x, y);
        if (!RectOf(top["rect"]).Contains(x, y)) continue;
        const Json* parent = nullptr;
        const Json* control = ControlAt(top, &parent, x, y);
        // A tap on a window's own surface ends here instead of falling through to a window behind.
        // It also guarantees that `parent` is set for the code below.
        if (control == &top) return std::nullopt;
        if ((*control)["class"].AsString() == "SysTabControl32") {
            for (size_t i = 0; i < (*control)["entries"].Size(); ++i)
                if (TabRect(*control, i).Contains(x, y))
                    return ScreenTap{it->pid, "tab " + (*parent)["hwnd"].AsString() + " " + std::to_string(i),
                                     "tab " + std::to_string(i) + " \"" + (*control)["entries"].AsArray()[i].AsString() + "\"",
                                     *control};
        }
        return ScreenTap{it->pid, "tap " + (*control)["hwnd"].AsString(), Describe(*control), *control};
    }
    return std::nullopt;
}

}  // namespace emulator
