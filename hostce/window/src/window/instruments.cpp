// Instruments: reading the screen's state and acting on it as a user would.
#include "hostce/instruments.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>

#include "hostce/gdi.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "hostce/record_fields.h"
#include "window_state.h"

namespace hostce::instruments {
namespace {

using namespace hostce::win;

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Dialog: return "dialog";
    case Kind::MessageBox: return "message box";
    case Kind::PropertySheet: return "property sheet";
    case Kind::MenuBar: return "menu bar";
    default: return "window";
    }
}

// The device's order of top-level windows, read once for a whole listing.
struct DeviceOrder {
    HWND foreground = nullptr;             // this process's window in front, if any
    std::vector<hostce::windows::TopWindow> z;
    // The index counts the windows of other programs too, so it is a place on the whole device.
    // Handles are compared only for this process's entries, as another process may use the same
    // value. A window not in the list gives -1.
    int Place(HWND hwnd) const {
        for (size_t i = 0; i < z.size(); ++i)
            if (z[i].own() && z[i].hwnd == uintptr_t(hwnd)) return int(i);
        return -1;
    }
};

DeviceOrder ReadDeviceOrder() {
    DeviceOrder order;
    order.z = hostce::windows::ZOrder();
    auto fg = hostce::windows::Foreground();
    if (fg && fg->own()) order.foreground = reinterpret_cast<HWND>(fg->hwnd);
    return order;
}

// The caller holds the lock for the whole tree, so one listing shows a single moment of this
// process's windows. The device order is passed in because it was read before the lock was taken.
void DescribeLocked(const Window& w, WindowInfo* out, const DeviceOrder& order) {
    out->hwnd = w.handle;
    out->owner = w.owner;
    out->kind = KindName(w.kind);
    out->class_name = ToUtf8(w.cls->name);
    out->id = (w.style & WS_CHILD) ? w.id : 0;
    out->text = ToUtf8(w.text);
    RECT r = w.rect;
    // A child's rectangle is relative to its parent, so each ancestor's corner is added, up to and
    // including the top-level window: a button at 10 in a page at 5 in a window at 100 is at 115.
    for (auto p = (w.style & WS_CHILD) ? FindLocked(w.parent) : nullptr; p;
         p = (p->style & WS_CHILD) ? FindLocked(p->parent) : nullptr) {
        r.left += p->rect.left, r.right += p->rect.left, r.top += p->rect.top, r.bottom += p->rect.top;
    }
    out->rect = r;
    out->style = w.style;
    out->ex_style = w.ex_style;
    out->visible = true;
    // Visibility takes the whole chain of parents into account, while enabled below reports the
    // window's own bit alone; InputAllowed is the test that checks the parents for both.
    for (const Window* v = &w; v; v = (v->style & WS_CHILD) ? FindLocked(v->parent).get() : nullptr)
        if (!(v->style & WS_VISIBLE)) out->visible = false;
    out->enabled = !(w.style & WS_DISABLED);
    out->foreground = order.foreground == w.handle;
    out->minimized = false;  // the device has no minimised state: a window goes to the back
    if (!(w.style & WS_CHILD)) out->z = order.Place(w.handle);
    out->thread = w.thread;
    if (w.dialog) {
        out->dialog_template = w.dialog->template_id;
        out->title_button = w.dialog->title_button;
    }
    // A dialog keeps the font it was given in its dialog state, other windows in the window
    // itself.
    if (auto font = DescribeFont(w.dialog ? w.dialog->font : w.font)) {
        out->has_font = true;
        out->font = FontInfo{font->height, font->weight, font->italic, ToUtf8(font->face)};
    }
    auto cls = Lowercase(w.cls->name);
    const auto& c = w.control;
    if (cls == u"button") {
        DWORD type = w.style & BS_TYPEMASK;
        // Push buttons, group boxes and owner-drawn buttons have no check state, so the field
        // keeps its default for them and Picture can leave it out.
        if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX && type != BS_OWNERDRAW)
            out->checked = c.check;
    } else if (cls == u"combobox") {
        for (auto& e : c.items) out->entries.push_back(ToUtf8(e));
        out->selection = c.selection;
        out->dropped = c.dropped;
        // The dropped list is measured from the top edge of the combo box, in the same screen
        // coordinates as its rectangle.
        if (c.dropped_height) out->dropped_rect = RECT{r.left, r.top, r.right, r.top + c.dropped_height};
    } else if (cls == u"systabcontrol32") {
        for (auto& e : c.items) out->entries.push_back(ToUtf8(e));
        out->selection = c.tab_selection;
    } else if (cls == u"msctls_progress32") {
        out->progress_pos = c.pos;
        out->progress_low = c.low;
        out->progress_high = c.high;
    } else if (cls == u"static") {
        out->image = c.image_resource;
        out->image_handle = uintptr_t(c.image);
    }
    for (HWND child : w.children)
        if (auto cw = FindLocked(child)) {
            // The entry is added first and filled in place. The recursive call appends to that
            // entry's own children, so the reference to it stays valid.
            out->children.emplace_back();
            DescribeLocked(*cw, &out->children.back(), order);
        }
}

// A disabled window anywhere up to the top level blocks input, so a button whose window is
// disabled by a modal dialog is refused although its own style is enabled.
bool InputAllowed(HWND hwnd) {
    if (!IsWindowVisible(hwnd)) return false;
    auto lock = Lock();
    for (auto w = FindLocked(hwnd); w; w = (w->style & WS_CHILD) ? FindLocked(w->parent) : nullptr)
        if (w->style & WS_DISABLED) return false;
    return true;
}

// Posts input to the window's thread, then waits as the contract says.
bool Deliver(HWND hwnd, const std::vector<MSG>& input, int timeout_ms, const std::function<bool()>& done = {}) {
    ThreadId thread;
    {
        auto lock = Lock();
        auto w = FindLocked(hwnd);
        if (!w) return false;
        thread = w->thread;
    }
    uint64_t last = 0;
    for (const MSG& m : input)
        if (!(last = PostInput(m.hwnd, m.message, m.wParam, m.lParam))) return false;
    // The calling thread cannot wait for itself, so it handles its own messages here. The timeout
    // plays no part, and done is tested once.
    if (thread == CurrentThread()) {
        PumpPending();
        auto lock = Lock();
        return !done || done();
    }
    // The deadline is fixed before the first wait, so both waits together stay within one timeout.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    if (!WaitForInput(thread, last, timeout_ms, done)) return false;
    if (!done) return true;
    // The handler may have returned before what it started is over (a box's modal loop ends,
    // gives its owner back and destroys the box only after the tapped button's handler).
    auto lock = Lock();
    // The condition is evaluated with the lock held, so a done function has to use FindLocked and
    // must not wait for other windows' work.
    return S().changed.wait_until(lock, deadline, done);
}

void Picture(const WindowInfo& w, int depth, std::ostringstream& out) {
    out << std::string(size_t(depth) * 2, ' ') << HexHandle(uintptr_t(w.hwnd)) << ' ' << w.kind << ' ' << w.class_name;
    if (w.id) out << " id=" << w.id;
    out << " \"" << w.text << "\" (" << w.rect.left << ',' << w.rect.top << ' ' << (w.rect.right - w.rect.left) << 'x'
        << (w.rect.bottom - w.rect.top) << ')';
    out << (w.visible ? " visible" : " hidden") << (w.enabled ? "" : " disabled") << (w.foreground ? " foreground" : "");
    if (w.minimized) out << " minimized";
    if (w.checked >= 0) out << " checked=" << w.checked;
    if (w.class_name == "ComboBox" || w.class_name == "SysTabControl32") {
        out << " entries=[";
        for (size_t i = 0; i < w.entries.size(); ++i) out << (i ? "," : "") << '"' << w.entries[i] << '"';
        out << "] selection=" << w.selection;
    }
    if (w.class_name == "msctls_progress32")
        out << " pos=" << w.progress_pos << " range=" << w.progress_low << ".." << w.progress_high;
    if (w.image) out << " image=" << w.image;
    out << '\n';
    for (const auto& c : w.children) Picture(c, depth + 1, out);
}

}  // namespace

std::vector<WindowInfo> ListWindows() {
    // The device order is read before the lock is taken. A window created in between is still
    // listed, with a place of -1.
    DeviceOrder order = ReadDeviceOrder();
    auto lock = Lock();
    std::vector<WindowInfo> out;
    for (HWND h : S().z_order)
        if (auto w = FindLocked(h)) {
            out.emplace_back();
            DescribeLocked(*w, &out.back(), order);
        }
    return out;
}

// On failure the output is left as it was; on success it is reset first, so nothing from an
// earlier description remains.
bool Describe(HWND hwnd, WindowInfo* out) {
    DeviceOrder order = ReadDeviceOrder();
    auto lock = Lock();
    auto w = FindLocked(hwnd);
    if (!w || !out) return false;
    *out = WindowInfo{};
    DescribeLocked(*w, out, order);
    return true;
}

// Searches depth first and returns the first match, hidden and disabled controls included. The
// window passed in is not itself compared.
HWND FindControl(HWND top, int id) {
    auto lock = Lock();
    std::function<HWND(HWND)> search = [&](HWND h) -> HWND {
        auto w = FindLocked(h);
        if (!w) return nullptr;
        for (HWND c : w->children) {
            auto cw = FindLocked(c);
            if (cw && cw->id == id) return c;
            if (HWND found = search(c)) return found;
        }
        return nullptr;
    };
    return search(top);
}

// Unlike FindControl, this accepts only a control that can take input now. A match that is hidden
// or disabled does not end the search, so a usable control with the same id further on is still
// found.
HWND FindControlOnScreen(int id) {
    std::vector<HWND> tops;
    {
        auto lock = Lock();
        tops = S().z_order;
    }
    for (HWND top : tops) {
        if (!IsWindowVisible(top)) continue;
        std::function<HWND(HWND)> search = [&](HWND parent) -> HWND {
            // The children are copied so that the lock is free while GetDlgCtrlID, InputAllowed
            // and the recursive search take it.
            std::vector<HWND> children;
            {
                auto lock = Lock();
                auto w = FindLocked(parent);
                if (!w) return nullptr;
                children = w->children;
            }
            for (HWND c : children) {
                if (GetDlgCtrlID(c) == id && InputAllowed(c)) return c;
                if (HWND found = search(c)) return found;
            }
            return nullptr;
        };
        if (HWND found = search(top)) return found;
    }
    return nullptr;
}

HWND FindPropertySheet() {
    auto lock = Lock();
    auto& s = S();
    auto fg = FindLocked(OwnForegroundLocked());
    // A sheet in the foreground wins. Otherwise there must be exactly one; with two, null is
    // returned, since neither can be preferred.
    if (fg && fg->kind == Kind::PropertySheet) return fg->handle;
    HWND only = nullptr;
    for (HWND h : s.z_order)
        if (auto w = FindLocked(h); w && w->kind == Kind::PropertySheet) {
            if (only) return nullptr;
            only = h;
        }
    return only;
}

HWND OpenMessageBox() {
    auto lock = Lock();
    return NewestOpenBoxLocked();
}

HWND WaitForMessageBox(int timeout_ms) {
    auto lock = Lock();
    S().changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return NewestOpenBoxLocked() != nullptr; });
    // The box is looked up again after the wait, so a timeout gives null without a separate case.
    return NewestOpenBoxLocked();
}

bool WaitUntilIdle(HWND window, int timeout_ms) {
    ThreadId thread;
    {
        auto lock = Lock();
        auto w = FindLocked(window);
        if (!w) return false;
        thread = w->thread;
    }
    // A call from the window's own thread returns true at once, as waiting there would block the
    // very thread being waited for.
    return thread == CurrentThread() || WaitForThreadIdle(thread, timeout_ms);
}

// Tests the control's centre point against the windows in front of it. An empty string means that
// nothing covers that point, or that the control has no rectangle.
std::string CoveredBy(HWND control) {
    RECT r{};
    if (!GetWindowRect(control, &r)) return "";
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    HWND top = TopLevelOwner(control);
    auto order = hostce::windows::ZOrder();
    for (const auto& w : order) {
        // The list runs from front to back, so on reaching the control's own top-level window no
        // window before it covered the point.
        if (w.own() && w.hwnd == uintptr_t(top)) return "";
        if (!(w.flags & hostce::windows::kTopVisible) || !w.Contains(x, y)) continue;
        if (!w.own()) return "a window of another program (pid " + std::to_string(w.pid) + ")";
        WindowInfo info;
        // A window that has gone since the order was read covers nothing, so the search goes on.
        if (!Describe(reinterpret_cast<HWND>(w.hwnd), &info)) continue;
        return "the " + info.kind + (info.text.empty() ? "" : " \"" + info.text + "\"");
    }
    return "";
}

// The press and release go straight to the control without a hit test, so a tap also reaches a
// control that another window covers; CoveredBy tells whether one does.
bool Tap(HWND control, int timeout_ms) {
    if (!InputAllowed(control)) return false;
    return Deliver(control, {MSG{control, WM_LBUTTONDOWN, 0, 0, 0, {}}, MSG{control, WM_LBUTTONUP, 0, 0, 0, {}}},
                   timeout_ms);
}

bool PickEntry(HWND combo, int index, int timeout_ms) {
    if (!ClassNameIs(combo, u"ComboBox") || !InputAllowed(combo)) return false;
    // Only indexes past the end are refused. A negative index is let through and passed on to the
    // combo box.
    if (index >= int(SendMessageW(combo, CB_GETCOUNT, 0, 0)) && index >= 0) return false;
    return Deliver(combo, {MSG{combo, kMsgPickEntry, WPARAM(index), 0, 0, {}}}, timeout_ms);
}

bool SwitchTab(HWND sheet, int index, int timeout_ms) {
    HWND tabs = nullptr;
    {
        auto lock = Lock();
        auto w = FindLocked(sheet);
        if (!w) return false;
        for (HWND c : w->children)
            if (auto cw = FindLocked(c); cw && Lowercase(cw->cls->name) == u"systabcontrol32") tabs = c;
        auto t = FindLocked(tabs);
        // The index is checked against the items while the lock is held; 0 up to one less than
        // their number is accepted.
        if (!t || index < 0 || size_t(index) >= t->control.items.size()) return false;
    }
    if (!InputAllowed(tabs)) return false;
    return Deliver(tabs, {MSG{tabs, kMsgSelectTab, WPARAM(index), 0, 0, {}}}, timeout_ms);
}

// A null box means the newest open one. The answer must be one of the box's own buttons, and
// success means that the box is gone, not merely that the button's handler has returned.
bool AnswerMessageBox(int answer, HWND box, int timeout_ms) {
    if (!box) box = OpenMessageBox();
    auto buttons = MessageBoxButtonsOf(box);
    if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) return false;
    HWND button = GetDlgItem(box, answer);
    if (!button) return false;
    // Deliver evaluates this under the lock, hence FindLocked without taking the lock here.
    auto closed = [box] { return !FindLocked(box); };
    return Deliver(button, {MSG{button, WM_LBUTTONDOWN, 0, 0, 0, {}}, MSG{button, WM_LBUTTONUP, 0, 0, 0, {}}},
                   timeout_ms, closed);
}

// Tries three ways in turn: a message box is answered with IDOK, a dialog with a title button gets
// that button's command, and other windows have their IDOK control tapped. Null stands for the
// foreground window.
bool PressOk(HWND window, int timeout_ms) {
    if (!window) window = GetForegroundWindow();
    int command = 0;
    Kind kind;
    {
        auto lock = Lock();
        auto w = FindLocked(window);
        if (!w) return false;
        kind = w->kind;
        if (w->dialog) command = w->dialog->title_button;
    }
    if (kind == Kind::MessageBox) return AnswerMessageBox(IDOK, window, timeout_ms);
    if (command) {
        // The command goes to the window itself, so the check that Tap would make on a control is
        // made here on the window.
        if (!InputAllowed(window)) return false;
        return Deliver(window, {MSG{window, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0, 0, {}}}, timeout_ms);
    }
    HWND ok = GetDlgItem(window, IDOK);
    return ok && Tap(ok, timeout_ms);
}

// The qualified name is needed: an unqualified call would find this function and recurse.
void TurnScreen() { hostce::window::TurnScreen(); }

// The handle's type is not known, so it is tried as a bitmap first and then as an icon; false
// means it is neither.
bool ImagePixels(uintptr_t image_handle, Pixels* out) {
    auto handle = reinterpret_cast<HGDIOBJ>(image_handle);
    if (auto bitmap = DescribeBitmap(static_cast<HBITMAP>(handle))) {
        *out = Pixels{bitmap->width, bitmap->height, std::move(bitmap->pixels)};
        // The alpha byte is set to full, as bitmaps are reported as opaque: 0x00336699 becomes
        // 0xFF336699.
        for (auto& p : out->argb) p |= 0xFF000000u;
        return true;
    }
    if (auto icon = DescribeIcon(static_cast<HICON>(handle))) {
        *out = Pixels{icon->width, icon->height, std::move(icon->pixels)};
        for (size_t i = 0; i < out->argb.size(); ++i)
            out->argb[i] = icon->transparent[i] ? 0 : (out->argb[i] | 0xFF000000u);
        return true;
    }
    return false;
}

std::string ScreenPicture() {
    std::ostringstream out;
    out << "screen " << GetSystemMetrics(SM_CXSCREEN) << 'x' << GetSystemMetrics(SM_CYSCREEN) << '\n';
    // ListWindows returns finished copies, so the text is put together without holding the lock.
    for (const auto& w : ListWindows()) Picture(w, 1, out);
    return out.str();
}

HWND FindOwnWindow(LPCWSTR class_name, LPCWSTR title) { return win::FindOwnWindow(class_name, title); }

std::vector<int> MessageBoxButtons(HWND box) { return win::MessageBoxButtonsOf(box); }

}  // namespace hostce::instruments
