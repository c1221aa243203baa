// Window classes and windows: creation, destruction, data, position, visibility, activation.
#include <algorithm>
#include <cstring>
#include <utility>

#include "ce/kernel.h"
#include "hostce/process.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/gdi.h"
#include "hostce/window.h"
#include "hostce/window_directory.h"
#include "device_beeps.h"
#include "window_proxies.h"
#include "window_state.h"

namespace hostce::win {

// Keeps this process's window classes and windows and carries out the window calls on them. State
// is read and changed under Lock(), while messages go out after it is released, so many functions
// work in steps: gather under the lock, unlock, send, then test IsWindow again because a handler
// may have destroyed the window. Showing, moving and hiding all pass through SetWindowPos, and
// changes of the active window through Activate or ActivateNext. Changes to top-level windows are
// also published to the device's window order, from which the next window to activate is chosen.
// Functions whose names end in Locked need the caller to hold the lock.
std::u16string Lowercase(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return out;
}

namespace {

// An atom is a small integer in place of a pointer and must not be read as a string; it becomes
// '#' followed by one character with the atom's value. Null gives an empty key.
std::u16string ClassKey(LPCWSTR name) {
    if (!name) return {};
    if (IS_INTRESOURCE(name)) return u"#" + std::u16string(1, char16_t(uintptr_t(name)));
    return Lowercase(name);
}

// Only the stored name is folded here, so `key` must already be lowercase: a key of u"Edit" would
// match no class, u"edit" would.
std::shared_ptr<WindowClass> FindClassLocked(std::u16string_view key) {
    for (auto& c : S().classes)
        if (Lowercase(c->name) == key) return c;
    return nullptr;
}

// Only WS_CHILD decides this, so an owned dialog or pop-up counts as top level and has its own
// place in the z-order.
bool IsTopLevel(const Window& w) { return !(w.style & WS_CHILD); }

uint32_t TopFlagsLocked(const Window& w) {
    uint32_t flags = 0;
    if (w.style & WS_VISIBLE) flags |= hostce::windows::kTopVisible;
    if (w.ex_style & WS_EX_TOPMOST) flags |= hostce::windows::kTopTopmost;
    // Menu bars are marked whatever their extended style, so that NextActiveLocked passes over
    // them.
    if ((w.ex_style & WS_EX_NOACTIVATE) || w.kind == Kind::MenuBar) flags |= hostce::windows::kTopNoActivate;
    if (w.style & WS_DISABLED) flags |= hostce::windows::kTopDisabled;
    return flags;
}

}  // namespace

void PublishLocked(const Window& w, hostce::windows::Place place) {
    // Children have no entry in the device's order, and a window whose handle is gone must not be
    // put back after FinishDestroy has withdrawn it.
    if (!IsTopLevel(w) || !w.alive) return;
    // The record is built afresh from the window on each call, so a caller changes the window
    // first and publishes afterwards.
    hostce::windows::TopWindow top;
    top.hwnd = FromHwnd(w.handle);
    top.owner = FromHwnd(w.owner);
    top.thread = w.thread;
    top.flags = TopFlagsLocked(w);
    top.left = w.rect.left;
    top.top = w.rect.top;
    top.right = w.rect.right;
    top.bottom = w.rect.bottom;
    top.class_name = w.cls->name;
    top.title = w.text;
    hostce::windows::Publish(top, place);
}

namespace {

// Top-level windows keep their band: topmost ones in front of the others. The device's order
// of every program's windows follows each move.
void PlaceInZOrderLocked(HWND hwnd, bool front) {
    auto& z = S().z_order;
    // The old entry goes first, so that the window is listed once and does not count when the edge
    // of the topmost band is looked for below.
    std::erase(z, hwnd);
    auto w = FindLocked(hwnd);
    bool topmost = w && (w->ex_style & WS_EX_TOPMOST);
    auto is_topmost = [](HWND h) {
        auto o = FindLocked(h);
        return o && (o->ex_style & WS_EX_TOPMOST);
    };
    if (front) {
        // With T1 and T2 topmost in [T1, T2, A, B], raising B gives [T1, T2, B, A], while raising
        // T2 puts it at the very front.
        auto it = topmost ? z.begin() : std::find_if_not(z.begin(), z.end(), is_topmost);
        z.insert(it, hwnd);
    } else {
        // The back of a topmost window is the end of its own band: in [T1, T2, A, B], T1 goes to
        // [T2, T1, A, B] and A goes to [T1, T2, B, A].
        auto it = topmost ? std::find_if_not(z.begin(), z.end(), is_topmost) : z.end();
        z.insert(it, hwnd);
    }
    if (w) PublishLocked(*w, front ? hostce::windows::Place::Front : hostce::windows::Place::Back);
}

// The comparisons are strict, so rectangles that only share an edge, such as 0 to 10 and 10 to 20,
// do not overlap.
bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Marks the window and all its live descendants, then wakes whatever waits on the queue of the
// window's thread, so that the new paint work is noticed.
void InvalidateTreeLocked(Window& w) {
    w.needs_paint = true;
    for (HWND c : w.children)
        if (auto cw = FindLocked(c)) InvalidateTreeLocked(*cw);
    if (auto q = QueueOfLocked(w.thread)) q->cv.notify_all();
}

// The process's shown top-level windows that `area` no longer covers get painted again.
void UncoverLocked(const RECT& area, const std::vector<HWND>& except) {
    for (HWND h : S().z_order) {
        auto w = FindLocked(h);
        // Callers name in `except` the windows that are themselves leaving: SetWindowPos the one
        // it hides, SendToBack the whole group it moves.
        if (!w || !(w->style & WS_VISIBLE) || std::find(except.begin(), except.end(), h) != except.end()) continue;
        if (Overlap(w->rect, area)) InvalidateTreeLocked(*w);
    }
}

// Rectangles are kept relative to the parent, so the offsets of all ancestors are added: a child
// at (10, 20) in a top-level window at (0, 26) is at (10, 46) on the screen.
RECT ScreenRectLocked(const Window& w) {
    RECT r = w.rect;
    for (auto p = FindLocked(w.parent); p; p = FindLocked(p->parent)) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
    }
    return r;
}

// Climbs parents but not owners, so a control leads to its dialog and not to the window that owns
// the dialog. Null or unknown handles give null.
HWND TopLevelOfLocked(HWND hwnd) {
    auto w = FindLocked(hwnd);
    while (w && (w->style & WS_CHILD) && FindLocked(w->parent)) w = FindLocked(w->parent);
    return w ? w->handle : nullptr;
}

// The window to activate when `leaving` stops being active: its owner if it can take it,
// else the frontmost shown window of the device that can, which may be another program's.
NextActive NextActiveLocked(const Window& leaving, const std::vector<HWND>& also_leaving = {}) {
    auto owner = FindLocked(leaving.owner);
    // The owner comes first even when other windows lie in front of it, but it must be shown,
    // enabled and not on its way out itself.
    if (owner && (owner->style & WS_VISIBLE) && !(owner->style & WS_DISABLED) && !owner->destroying &&
        std::find(also_leaving.begin(), also_leaving.end(), owner->handle) == also_leaving.end())
        return NextActive{owner->handle, std::nullopt};
    using namespace hostce::windows;
    for (const TopWindow& t : ZOrder()) {
        if (!(t.flags & kTopVisible) || (t.flags & (kTopNoActivate | kTopDisabled))) continue;
        // Another program's window is returned as its whole directory record, because it has no
        // handle in this process unless a proxy is made.
        if (!t.own()) return NextActive{nullptr, t};
        HWND h = ToHwnd(t.hwnd);
        auto w = FindLocked(h);
        // The directory can still list the leaving window as shown: SetWindowPos asks for the next
        // window before it publishes the hiding. Without the comparison the window could be chosen
        // as its own successor.
        if (!w || h == leaving.handle || w->destroying ||
            std::find(also_leaving.begin(), also_leaving.end(), h) != also_leaving.end())
            continue;
        return NextActive{h, std::nullopt};
    }
    return NextActive{};
}

// The procedure gets a copy, so what it writes into the structure does not change the position
// that SetWindowPos goes on to apply.
void SendPosChanged(HWND hwnd, UINT msg, const WINDOWPOS& pos) {
    WINDOWPOS copy = pos;
    SendMessageW(hwnd, msg, 0, LPARAM(&copy));
}

// The caller must hold the lock, as the list has no mutex of its own. The first call also
// registers the reset that empties it.
std::vector<UINT>& Beeps() {
    static std::vector<UINT>* beeps = [] {
        RegisterHostReset("message beeps", [] {
            auto lock = Lock();
            Beeps().clear();
        });
        return new std::vector<UINT>;
    }();
    return *beeps;
}

}  // namespace

HWND CreateWindowInternal(DWORD ex_style, const std::u16string& class_name, const std::u16string& title, DWORD style,
                          int x, int y, int cx, int cy, HWND parent, int id, HINSTANCE instance, LPVOID param,
                          Kind kind, std::unique_ptr<DialogState> dialog) {
    CurrentQueue();
    AnswerOtherPrograms();
    // Observers are told before the lock is taken and before the arguments are checked, so they
    // also hear of a creation that then fails.
    hostce::window::TellWindowMade();
    auto w = std::make_shared<Window>();
    {
        auto lock = Lock();
        auto& s = S();
        // The built-in classes are added on first need, here and in RegisterClassW and
        // GetClassInfoW; an empty list is the sign that this has not happened yet.
        if (s.classes.empty()) RegisterSystemClasses();
        w->cls = FindClassLocked(Lowercase(class_name));
        if (!w->cls) {
            lock.unlock();
            SetLastError(ERROR_INVALID_PARAMETER);  // class not registered
            return nullptr;
        }
        WindowPtr parent_window = FindLocked(parent);
        if (parent && !parent_window) {
            lock.unlock();
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) && !parent_window) {
            lock.unlock();
            SetLastError(ERROR_INVALID_PARAMETER);  // a child needs a parent
            return nullptr;
        }
        w->handle = ToHwnd(s.next_handle);
        s.next_handle += 4;  // the low bit stays clear (SetForegroundWindow's flag)
        w->proc = w->cls->wc.lpfnWndProc;
        w->instance = instance;
        // The window starts hidden even when WS_VISIBLE was asked for. ShowWindow at the end sets
        // the bit; if it were set now, ShowWindow would see a window already shown and skip
        // WM_SHOWWINDOW and the activation.
        w->style = style & ~WS_VISIBLE;
        w->ex_style = ex_style;
        w->text = title;
        w->thread = CurrentThread();
        w->kind = kind;
        w->dialog = std::move(dialog);
        // A negative count is taken as zero, and the bytes start as zeros.
        w->extra.resize(size_t(std::max(0, w->cls->wc.cbWndExtra)));
        // For a child, `parent` is the parent and `id` is kept. For any other window `parent` only
        // names an owner, raised to its top-level window, so a dialog opened from a button is
        // owned by the window around that button.
        if (style & WS_CHILD) {
            w->parent = parent;
            w->id = id;
            parent_window->children.push_back(w->handle);
        } else {
            w->owner = TopLevelOfLocked(parent);
        }
        // CW_USEDEFAULT in x settles y as well, whatever y holds, and in the same way cx settles
        // cy. A top-level window then starts below the taskbar and is shortened by its height, so
        // that it ends at the bottom of the screen.
        if (x == CW_USEDEFAULT) {
            x = 0;
            y = IsTopLevel(*w) ? hostce::window::kTaskbarHeight : 0;
        }
        if (cx == CW_USEDEFAULT) {
            cx = s.screen_w;
            cy = s.screen_h - (IsTopLevel(*w) ? hostce::window::kTaskbarHeight : 0);
        }
        w->rect = RECT{x, y, x + cx, y + cy};
        s.windows[FromHwnd(w->handle)] = w;
        // The window is in the table and the z-order before WM_CREATE, so its procedure can
        // already use the handle in other window calls.
        if (IsTopLevel(*w)) PlaceInZOrderLocked(w->handle, true);
    }
    // The platform's structure lists height before width and y before x. It carries the style as
    // the caller gave it, WS_VISIBLE included, and the coordinates after defaults were filled in.
    CREATESTRUCTW cs{param, instance, nullptr, parent, cy, cx, y, x, LONG(style), title.c_str(),
                     class_name.c_str(), ex_style};
    // A procedure refuses the creation by returning -1; the half-made window is then destroyed in
    // the usual way, with its WM_DESTROY and WM_NCDESTROY.
    if (CallProc(w->handle, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(w->handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The procedure may have destroyed the window during WM_CREATE without returning -1. The same
    // can happen while it is being shown, hence the second test at the end.
    if (!IsWindow(w->handle)) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(w->handle, (ex_style & WS_EX_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    return IsWindow(w->handle) ? w->handle : nullptr;
}

bool ClassNameIs(HWND hwnd, std::u16string_view name) {
    auto lock = Lock();
    auto w = FindLocked(hwnd);
    return w && Lowercase(w->cls->name) == Lowercase(name);
}

// The window's owner chain and every window owned by its root, front first.
std::vector<HWND> OwnerGroupLocked(HWND hwnd) {
    // Finds the root first and then filters the z-order, so the group keeps its front-to-back
    // order. If M owns D and D owns B, asking for any of the three gives the same group.
    HWND root = hwnd;
    for (auto w = FindLocked(hwnd); w && FindLocked(w->owner); w = FindLocked(w->owner)) root = w->owner;
    auto owned_by_root = [root](HWND h) {
        for (auto w = FindLocked(h); w; w = FindLocked(w->owner))
            if (w->handle == root) return true;
        return false;
    };
    std::vector<HWND> group;
    for (HWND h : S().z_order)
        if (owned_by_root(h)) group.push_back(h);
    return group;
}

// The walk starts at the owner, so a window does not count as owned by itself; RaiseGroupLocked
// relies on this to list `hwnd` just once.
bool OwnedByLocked(HWND hwnd, HWND owner) {
    for (auto w = FindLocked(FindLocked(hwnd) ? FindLocked(hwnd)->owner : nullptr); w; w = FindLocked(w->owner))
        if (w->handle == owner) return true;
    return false;
}

// Brings the window forward with its owner group: owned windows stay in front of their owner,
// so the window comes first after the windows it owns, then the rest of its group.
void RaiseGroupLocked(HWND hwnd) {
    auto group = OwnerGroupLocked(hwnd);
    std::vector<HWND> order;
    for (HWND h : group)
        if (OwnedByLocked(h, hwnd)) order.push_back(h);
    order.push_back(hwnd);
    for (HWND h : group)
        if (h != hwnd && !OwnedByLocked(h, hwnd)) order.push_back(h);
    // Each call puts its window in front of those placed before, so the list is worked from its
    // end. If M owns D and E, and E owns B, raising E from [D, B, E, M] builds the order B, E, D,
    // M and places M first and B last.
    for (auto it = order.rbegin(); it != order.rend(); ++it) PlaceInZOrderLocked(*it, true);
}

HWND OwnForegroundLocked() {
    // The device's record decides, not S().foreground, which only says which window this process
    // last made active and can lag when another program comes forward.
    auto fg = hostce::windows::Foreground();
    if (!fg || !fg->own()) return nullptr;
    auto w = FindLocked(ToHwnd(fg->hwnd));
    return w ? w->handle : nullptr;
}

void Activate(HWND hwnd) {
    HWND old;
    {
        auto lock = Lock();
        auto& s = S();
        hwnd = TopLevelOfLocked(hwnd);
        old = s.foreground;
        // This must be read before the raise and SetForeground below, after which the window would
        // be in front in any case.
        bool in_front = hwnd && OwnForegroundLocked() == hwnd;
        if (hwnd) {
            RaiseGroupLocked(hwnd);
            // Each window up the owner chain remembers this one as its last active pop-up, which
            // SetForegroundWindow looks up when the handle carries the low bit.
            for (auto o = FindLocked(FindLocked(hwnd)->owner); o; o = FindLocked(o->owner)) o->last_active_popup = hwnd;
        }
        hostce::windows::SetForeground(FromHwnd(hwnd));
        // No messages are sent when the window was already active both here and on the device, or
        // when there was no active window and still is none. If another program had come in front
        // meanwhile, WM_ACTIVATE is sent although `old` is the same window.
        if (old == hwnd && (in_front || !hwnd)) return;
        s.foreground = hwnd;
    }
    if (old && IsWindow(old)) SendNotifyMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(hwnd));
    if (hwnd) SendNotifyMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), LPARAM(old));
}

void ActivateNext(const NextActive& next) {
    // With neither an own window nor another program's, this becomes Activate(nullptr) and leaves
    // the device without a foreground window.
    if (!next.other) {
        Activate(next.own);
        return;
    }
    // Another program's window comes forward: this process has no active window any more.
    hostce::windows::SetForeground(*next.other);
    HWND old;
    {
        auto lock = Lock();
        // Taking the old window and clearing the field in one locked step means that a later
        // Activate finds no active window and sends the activation again.
        old = std::exchange(S().foreground, nullptr);
    }
    // The last argument is 0 because the window coming forward belongs to another program and has
    // no handle here to pass.
    if (old && IsWindow(old)) SendNotifyMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
}

}  // namespace hostce::win

using namespace hostce::win;

namespace {

// Destroys the window's own part after its children: WM_NCDESTROY and the handle.
void FinishDestroy(const WindowPtr& w) {
    // Works on a copy because each child removes itself from its parent's list as it finishes.
    // Children go first, so WM_NCDESTROY runs from the innermost window outwards while the
    // parent's handle is still valid.
    std::vector<HWND> children;
    {
        auto lock = Lock();
        children = w->children;
    }
    for (HWND child : children) {
        auto c = Find(child);
        // A child that a handler has moved to another parent in the meantime is left alone.
        if (c && c->parent == w->handle) FinishDestroy(c);
    }
    CallProc(w->handle, WM_NCDESTROY, 0, 0);
    auto lock = Lock();
    auto& s = S();
    // From here on lookups fail, but the object lives as long as someone holds a WindowPtr, such
    // as a procedure further up the stack.
    w->alive = false;
    s.windows.erase(FromHwnd(w->handle));
    std::erase(s.z_order, w->handle);
    if (IsTopLevel(*w)) hostce::windows::Withdraw(FromHwnd(w->handle));
    if (auto p = FindLocked(w->parent)) std::erase(p->children, w->handle);
    // The focus is kept per thread, so each queue is checked; otherwise one could go on naming a
    // handle that is gone.
    for (auto& [tid, q] : s.queues)
        if (q->focus == w->handle) q->focus = nullptr;
    s.changed.notify_all();
}

// WM_DESTROY goes from the parent down to the children, the reverse of WM_NCDESTROY in
// FinishDestroy.
void SendDestroy(const WindowPtr& w) {
    CallProc(w->handle, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        auto lock = Lock();
        children = w->children;
    }
    for (HWND child : children) {
        auto c = Find(child);
        if (!c || c->destroying) continue;
        {
            auto lock = Lock();
            // Marking the child before its message makes a DestroyWindow call from its own handler
            // return at once instead of starting a second destruction.
            c->destroying = true;
        }
        SendDestroy(c);
    }
}

}  // namespace

EXTERN_C ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass) {
    // A fault set for this name ends the call before anything is checked or changed.
    if (hostce::ShouldFail("RegisterClassW")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (!lpWndClass || !lpWndClass->lpszClassName || IS_INTRESOURCE(lpWndClass->lpszClassName) ||
        !lpWndClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto lock = Lock();
    auto& s = S();
    if (s.classes.empty()) RegisterSystemClasses();
    // Names are compared without case and against the built-in classes too, so a program cannot
    // register a second class whose name differs only in case.
    if (FindClassLocked(Lowercase(lpWndClass->lpszClassName))) {
        lock.unlock();
        SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = lpWndClass->lpszClassName;
    c->wc = *lpWndClass;
    c->wc.lpszClassName = nullptr;  // the caller's string need not outlive the call
    c->wc.lpszMenuName = nullptr;
    s.classes.push_back(c);
    return ATOM(0xC000 + s.classes.size());
}

EXTERN_C BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
    auto lock = Lock();
    auto key = ClassKey(lpClassName);
    auto& classes = S().classes;
    // Built-in classes are not matched and so cannot be removed. Windows that already exist keep
    // working, since each holds its class by shared_ptr.
    auto it = std::find_if(classes.begin(), classes.end(),
                           [&](auto& c) { return !c->system && Lowercase(c->name) == key; });
    if (it == classes.end()) return FALSE;
    classes.erase(it);
    return TRUE;
}

EXTERN_C BOOL WINAPI GetClassInfoW(HINSTANCE, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
    auto lock = Lock();
    if (S().classes.empty()) RegisterSystemClasses();
    auto c = FindClassLocked(ClassKey(lpClassName));
    if (!c || !lpWndClass) return FALSE;
    *lpWndClass = c->wc;
    // The stored copy has no name pointer, because RegisterClassW dropped it, so the caller gets
    // back the name it passed in.
    lpWndClass->lpszClassName = lpClassName;
    return TRUE;
}

EXTERN_C int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    auto w = FindOrFail(hWnd);
    if (!w || !lpClassName || nMaxCount <= 0) return 0;
    auto lock = Lock();
    // One place is kept for the terminator: a buffer of 4 gets "Dia" from "Dialog" and the result
    // is 3.
    int n = std::min<int>(int(w->cls->name.size()), nMaxCount - 1);
    std::copy_n(w->cls->name.data(), n, lpClassName);
    lpClassName[n] = 0;
    return n;
}

EXTERN_C HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                     HINSTANCE hInstance, LPVOID lpParam) {
    if (hostce::ShouldFail("CreateWindowExW")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!lpClassName || IS_INTRESOURCE(lpClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The menu argument is handed on as the control id; CreateWindowInternal keeps it for child
    // windows only.
    return CreateWindowInternal(dwExStyle, lpClassName, lpWindowName ? lpWindowName : u"", dwStyle, X, Y, nWidth,
                                nHeight, hWndParent, int(uintptr_t(hMenu)), hInstance, lpParam, Kind::Plain);
}

EXTERN_C BOOL WINAPI DestroyWindow(HWND hWnd) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    std::vector<HWND> owned;
    {
        auto lock = Lock();
        // Only the thread that made a window may destroy it, because the procedures called below
        // run on the calling thread.
        if (w->thread != CurrentThread()) {
            lock.unlock();
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (w->destroying) return TRUE;  // already on its way (a handler destroying its own window)
        w->destroying = true;
        // Owned windows are only listed here, since destroying them runs their procedures and
        // needs the lock released.
        for (auto& [value, o] : S().windows)
            if (o->owner == hWnd && !o->destroying) owned.push_back(o->handle);
    }
    for (HWND o : owned) {
        auto ow = Find(o);
        if (!ow) continue;
        if (ow->thread == CurrentThread()) {
            DestroyWindow(o);
        } else {
            auto lock = Lock();
            // An owned window of another thread cannot be destroyed from here, so it lives on
            // without an owner.
            ow->owner = nullptr;
        }
    }
    // The window is hidden first, which repaints what it covered and, if it was in front, already
    // hands the foreground to the next window.
    if (IsWindowVisible(hWnd) || (w->style & WS_VISIBLE))
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    NextActive next;
    bool was_active;
    {
        auto lock = Lock();
        // After that hiding, this mainly catches a window that was in the foreground without being
        // shown.
        was_active = OwnForegroundLocked() == hWnd;
        if (was_active) {
            next = NextActiveLocked(*w);
            S().foreground = nullptr;
        }
    }
    // The whole tree gets WM_DESTROY while all its handles are still valid; only then does
    // FinishDestroy take the windows apart.
    SendDestroy(w);
    FinishDestroy(w);
    if (was_active) {
        // The choice was made before the handlers ran, and one of them may have destroyed the
        // chosen window.
        if (next.own && !IsWindow(next.own)) next.own = nullptr;
        if (next.own || next.other) ActivateNext(next);
        else hostce::windows::SetForeground(0);
    }
    return TRUE;
}

EXTERN_C LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    WindowPtr w = Find(hWnd);
    if (!w) return 0;
    switch (Msg) {
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SETTEXT: {
        auto lock = Lock();
        w->text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
        // Other programs find windows by title.
        if (std::find(S().z_order.begin(), S().z_order.end(), hWnd) != S().z_order.end()) PublishLocked(*w);
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        if (!out || wParam == 0) return 0;
        auto lock = Lock();
        // wParam counts the terminator: a size of 5 for the text "Hello" copies "Hell" and returns
        // 4.
        size_t n = std::min(w->text.size(), size_t(wParam) - 1);
        std::copy_n(w->text.data(), n, out);
        out[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
        auto lock = Lock();
        return LRESULT(w->text.size());
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint clears needs_paint, so a window without paint code of its own does not stay
        // marked.
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_ACTIVATE:
        // A window made active takes the focus unless one of its controls has it; a sheet
        // (with dialog state) gives it back to its control.
        if (w->dialog) FollowActivation(hWnd, wParam);
        else if (LOWORD(wParam) != WA_INACTIVE && GetFocus() != hWnd && !IsChild(hWnd, GetFocus())) SetFocus(hWnd);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!pos) return 0;
        // WM_MOVE and WM_SIZE are made only here, so a procedure that handles WM_WINDOWPOSCHANGED
        // without passing it on gets neither. The flags were set by SetWindowPos wherever nothing
        // really changed.
        if (!(pos->flags & SWP_NOMOVE)) SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
        if (!(pos->flags & SWP_NOSIZE)) SendMessageW(hWnd, WM_SIZE, 0, MAKELPARAM(pos->cx, pos->cy));
        return 0;
    }
    default:
        return 0;
    }
}

EXTERN_C LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

EXTERN_C BOOL WINAPI IsWindow(HWND hWnd) {
    // Proxy handles are not in this process's window table, so the device's directory is asked
    // about them.
    if (IsProxyHandle(hWnd)) return RemoteIsWindow(hWnd);
    return Find(hWnd) != nullptr;
}

EXTERN_C BOOL WINAPI IsWindowVisible(HWND hWnd) {
    auto lock = Lock();
    auto w = FindLocked(hWnd);
    if (!w) return FALSE;
    // A child shows only if every window up to its top level does. The walk ends there, so a
    // hidden owner does not count.
    for (; w; w = (w->style & WS_CHILD) ? FindLocked(w->parent) : nullptr)
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return TRUE;
}

EXTERN_C BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
    auto lock = Lock();
    // Finds a parent at any depth. The walk stops at the first window without WS_CHILD, so an
    // owned pop-up is not a child of its owner, and no window is its own child.
    for (auto w = FindLocked(hWnd); w && (w->style & WS_CHILD); w = FindLocked(w->parent))
        if (w->parent == hWndParent) return TRUE;
    return FALSE;
}

EXTERN_C LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return 0;
    auto lock = Lock();
    // In a dialog these two offsets belong to the dialog state; in any other window the same
    // numbers fall through and read the class's extra bytes.
    if (w->dialog && nIndex >= 0) {
        if (nIndex == DWL_MSGRESULT) return w->dialog->msg_result;
        if (nIndex == DWL_USER) return w->dialog->user;
    }
    switch (nIndex) {
    case GWL_STYLE: return LONG(w->style);
    case GWL_EXSTYLE: return LONG(w->ex_style);
    case GWL_USERDATA: return w->user_data;
    case GWL_ID: return w->id;
    default: break;
    }
    // The whole LONG must fit: offset 4 needs at least 8 extra bytes. memcpy is used because the
    // offset need not be aligned.
    if (nIndex >= 0 && size_t(nIndex) + sizeof(LONG) <= w->extra.size()) {
        LONG v;
        std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
        return v;
    }
    lock.unlock();
    SetLastError(1413);  // ERROR_INVALID_INDEX (also for pointers, which do not fit a LONG here)
    return 0;
}

EXTERN_C LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return 0;
    auto lock = Lock();
    LONG old = 0;
    // Stores the new value and returns the one before it, so a result of 0 may be an old value as
    // well as a failure. It sends no message.
    auto swap = [&](auto& field) {
        old = LONG(field);
        field = decltype(field)(dwNewLong);
        return old;
    };
    if (w->dialog && nIndex >= 0) {
        if (nIndex == DWL_MSGRESULT) return swap(w->dialog->msg_result);
        if (nIndex == DWL_USER) return swap(w->dialog->user);
    }
    switch (nIndex) {
    case GWL_STYLE: return swap(w->style);
    case GWL_EXSTYLE: return swap(w->ex_style);
    case GWL_USERDATA: return swap(w->user_data);
    case GWL_ID: return swap(w->id);
    default: break;
    }
    if (nIndex >= 0 && size_t(nIndex) + sizeof(LONG) <= w->extra.size()) {
        std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
        std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
        return old;
    }
    lock.unlock();
    SetLastError(1413);  // ERROR_INVALID_INDEX
    return 0;
}

EXTERN_C HWND WINAPI GetParent(HWND hWnd) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return nullptr;
    auto lock = Lock();
    // As on the platform: a child's parent, or a pop-up's owner.
    if (w->style & WS_CHILD) return w->parent;
    if (w->style & WS_POPUP) return w->owner;
    return nullptr;
}

EXTERN_C HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
    WindowPtr w = FindOrFail(hWndChild);
    if (!w) return nullptr;
    auto lock = Lock();
    auto np = FindLocked(hWndNewParent);
    if (hWndNewParent && !np) {
        lock.unlock();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND old = w->parent;
    // The old list, the parent field and the new list change under one lock, so that walks up and
    // down the tree agree. The child joins at the end of the new list and so comes last in
    // creation order.
    if (auto op = FindLocked(old)) std::erase(op->children, hWndChild);
    w->parent = hWndNewParent;
    if (np) np->children.push_back(hWndChild);
    return old;
}

EXTERN_C HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return nullptr;
    auto lock = Lock();
    std::vector<HWND> siblings;
    if (w->style & WS_CHILD) {
        // Siblings of a child come in creation order, those of a top-level window in z-order, so
        // for the latter GW_HWNDNEXT is the window just behind.
        if (auto p = FindLocked(w->parent)) siblings = p->children;
    } else {
        siblings = S().z_order;
    }
    auto it = std::find(siblings.begin(), siblings.end(), hWnd);
    switch (uCmd) {
    case GW_HWNDFIRST: return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST: return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT: return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == siblings.end() || it == siblings.begin()) ? nullptr : *(it - 1);
    case GW_OWNER: return w->owner;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front();
    default: return nullptr;
    }
}

EXTERN_C DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return 0;
    if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
    return w->thread;
}

HWND hostce::win::FindOwnWindow(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    auto lock = Lock();
    auto key = ClassKey(lpClassName);
    // A null title matches any window, whereas an empty string matches only windows without text;
    // the test below therefore looks at the argument and not at `title`.
    auto title = lpWindowName ? Lowercase(lpWindowName) : std::u16string();
    for (HWND h : S().z_order) {
        auto w = FindLocked(h);
        if (!w || w->destroying) continue;
        if (lpClassName && Lowercase(w->cls->name) != key) continue;
        if (lpWindowName && Lowercase(w->text) != title) continue;
        return h;
    }
    return nullptr;
}

// Own windows first, then those of the device's other programs (as proxy handles).
EXTERN_C HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    if (HWND own = FindOwnWindow(lpClassName, lpWindowName)) return own;
    return FindRemoteWindow(lpClassName, lpWindowName);
}

EXTERN_C BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    WINDOWPOS pos{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
    bool top_level, was_visible;
    {
        auto lock = Lock();
        top_level = IsTopLevel(*w);
        was_visible = (w->style & WS_VISIBLE) != 0;
        // Values the caller told us to ignore are replaced by the present ones, so that handlers
        // see the real geometry and the rectangle can be set from `pos` without further cases.
        if (uFlags & SWP_NOMOVE) {
            pos.x = w->rect.left;
            pos.y = w->rect.top;
        }
        if (uFlags & SWP_NOSIZE) {
            pos.cx = w->rect.right - w->rect.left;
            pos.cy = w->rect.bottom - w->rect.top;
        }
        // A move to the same place counts as no move: a MoveWindow call that only widens the
        // window sets SWP_NOMOVE here and leads to WM_SIZE without WM_MOVE.
        if (pos.x == w->rect.left && pos.y == w->rect.top) pos.flags |= SWP_NOMOVE;
        if (pos.cx == w->rect.right - w->rect.left && pos.cy == w->rect.bottom - w->rect.top) pos.flags |= SWP_NOSIZE;
        // Showing a shown window or hiding a hidden one is dropped, so the code below acts only on
        // a real change.
        if ((uFlags & SWP_SHOWWINDOW) && was_visible) pos.flags &= ~SWP_SHOWWINDOW;
        if ((uFlags & SWP_HIDEWINDOW) && !was_visible) pos.flags &= ~SWP_HIDEWINDOW;
    }
    if (!(uFlags & SWP_NOSENDCHANGING)) SendPosChanged(hWnd, WM_WINDOWPOSCHANGING, pos);
    // The handler of WM_WINDOWPOSCHANGING may have destroyed the window.
    if (!IsWindow(hWnd)) return FALSE;
    bool activate = false, hid_active = false;
    NextActive next_active;
    {
        auto lock = Lock();
        w->rect = RECT{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
        if (pos.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
        if (pos.flags & SWP_HIDEWINDOW) {
            w->style &= ~WS_VISIBLE;
            if (top_level) UncoverLocked(w->rect, {hWnd});
            // The foreground is read and its successor chosen in the same locked step as the
            // hiding, but activated only after the lock is released, because that sends messages.
            hid_active = OwnForegroundLocked() == hWnd;
            if (hid_active) next_active = NextActiveLocked(*w);
        }
        if (!(pos.flags & SWP_NOSIZE) || (pos.flags & SWP_SHOWWINDOW)) w->needs_paint = true;
        if (top_level && !(uFlags & SWP_NOZORDER)) {
            // The style must change before the window is placed, since PlaceInZOrderLocked picks
            // the band by it. HWND_BOTTOM sends the window to the back of its band; any other
            // value brings it to the front.
            if (hWndInsertAfter == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
            if (hWndInsertAfter == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
            PlaceInZOrderLocked(hWnd, hWndInsertAfter != HWND_BOTTOM);
        } else if (top_level) {
            PublishLocked(*w);
        }
        activate = top_level && !(uFlags & SWP_NOACTIVATE) && (w->style & WS_VISIBLE) &&
                   !(w->ex_style & WS_EX_NOACTIVATE) && w->kind != Kind::MenuBar;
    }
    // The focus leaves the hidden window before another one is activated, so that it does not stay
    // on a control nobody can see.
    if (pos.flags & SWP_HIDEWINDOW) MoveFocusFrom(hWnd);
    if (hid_active) ActivateNext(next_active);
    SendPosChanged(hWnd, WM_WINDOWPOSCHANGED, pos);
    // Activation comes last, when the window has its final place and has been told of it, and if
    // that handler has left it alive.
    if (activate && IsWindow(hWnd)) Activate(hWnd);
    return IsWindow(hWnd);
}

EXTERN_C BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

EXTERN_C BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w || !lpRect) return FALSE;
    auto lock = Lock();
    *lpRect = ScreenRectLocked(*w);
    return TRUE;
}

// No border or title bar is taken off, so the client area is as large as the window.
// ClientToScreen and ScreenToClient depend on this when they use the window's own corner as the
// origin.
EXTERN_C BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w || !lpRect) return FALSE;
    auto lock = Lock();
    *lpRect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

EXTERN_C BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    RECT r;
    if (!lpPoint || !GetWindowRect(hWnd, &r)) return FALSE;
    // For a window at (10, 46), the client point (5, 7) becomes (15, 53).
    lpPoint->x += r.left;
    lpPoint->y += r.top;
    return TRUE;
}

EXTERN_C BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    RECT r;
    if (!lpPoint || !GetWindowRect(hWnd, &r)) return FALSE;
    lpPoint->x -= r.left;
    lpPoint->y -= r.top;
    return TRUE;
}

namespace {

// The device has no minimised state: the window goes to the back with its owner group (owned
// windows stay in front of their owner), and the frontmost window of the device that can be
// active, which may be another program's, becomes the foreground window.
BOOL SendToBack(HWND hwnd, bool was_visible) {
    // A hidden window is first shown without being activated, so it ends up visible behind the
    // others.
    if (!was_visible) {
        SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    NextActive next;
    bool was_active = false;
    {
        auto lock = Lock();
        auto w = FindLocked(hwnd);
        if (!w) return was_visible;
        HWND top = TopLevelOfLocked(hwnd);
        auto group = OwnerGroupLocked(top);
        for (HWND h : group) {
            // Going from front to back and sending each window to the end keeps the group's inner
            // order: with D owned by M, [D, M, X] becomes [M, X, D] and then [X, D, M].
            PlaceInZOrderLocked(h, false);
            if (auto g = FindLocked(h); g && (g->style & WS_VISIBLE)) UncoverLocked(g->rect, group);
        }
        HWND fg = OwnForegroundLocked();
        was_active = fg && std::find(group.begin(), group.end(), fg) != group.end();
        // The whole group is excluded, so that the foreground does not go straight back to a
        // window just sent behind. If nothing else can take it, no window is active.
        if (was_active) next = NextActiveLocked(*FindLocked(top), group);
    }
    if (!was_active) return was_visible;
    if (next.own || next.other) {
        ActivateNext(next);
    } else {
        Activate(nullptr);
    }
    return was_visible;
}

}  // namespace

EXTERN_C BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    bool was_visible;
    {
        auto lock = Lock();
        was_visible = (w->style & WS_VISIBLE) != 0;
    }
    UINT no_activate = 0;
    switch (nCmdShow) {
    case SW_HIDE:
        // The result tells whether the window was visible before the call, not whether the call
        // worked.
        if (!was_visible) return FALSE;
        SendMessageW(hWnd, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        return SendToBack(hWnd, was_visible);
    // These two show the window but leave the active window as it is; in the other cases
    // SetWindowPos activates it as part of showing.
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
        no_activate = SWP_NOACTIVATE;
        break;
    case SW_MAXIMIZE: {
        auto lock = Lock();
        // Only the style bit changes; the rectangle stays as it was.
        w->style |= WS_MAXIMIZE;
        break;
    }
    default:
        break;
    }
    if (!was_visible) {
        SendMessageW(hWnd, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | no_activate);
    } else if (nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_RESTORE || nCmdShow == SW_MAXIMIZE) {
        // Showing a window that shows already changes nothing (SW_SHOW); these bring it forward.
        WindowPtr top = Find(hWnd);
        if (top && IsTopLevel(*top) && !(top->ex_style & WS_EX_NOACTIVATE)) Activate(hWnd);
    }
    return was_visible;
}

EXTERN_C BOOL WINAPI UpdateWindow(HWND hWnd) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    bool paint;
    std::vector<HWND> children;
    {
        auto lock = Lock();
        paint = w->needs_paint && (w->style & WS_VISIBLE);
        // The mark is cleared under the lock before the message goes out, so a procedure that does
        // not call BeginPaint is not asked again for the same change.
        if (paint) w->needs_paint = false;
        children = w->children;
    }
    if (paint) SendMessageW(hWnd, WM_PAINT, 0, 0);
    // Children are painted after their parent, from a copy of the list, as the paint handler may
    // add or destroy some.
    for (HWND c : children) UpdateWindow(c);
    return TRUE;
}

EXTERN_C BOOL WINAPI InvalidateRect(HWND hWnd, const RECT*, BOOL) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    auto lock = Lock();
    // The rectangle is not kept: any invalidation marks the whole window, and ValidateRect
    // likewise clears all of it.
    w->needs_paint = true;
    if (auto q = QueueOfLocked(w->thread)) q->cv.notify_all();
    return TRUE;
}

EXTERN_C BOOL WINAPI ValidateRect(HWND hWnd, const RECT*) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    auto lock = Lock();
    w->needs_paint = false;
    return TRUE;
}

// The paint rectangle is the whole client area, since no smaller part is recorded. Window handles
// are multiples of 4, so setting bit 2 gives 0x10006 for window 0x10004, a value no window of this
// process has.
EXTERN_C HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w || !lpPaint) return nullptr;
    auto lock = Lock();
    w->needs_paint = false;
    *lpPaint = PAINTSTRUCT{};
    // A drawing context of the host: a distinct non-null value per window, drawing nothing.
    lpPaint->hdc = reinterpret_cast<HDC>(FromHwnd(hWnd) | 2);
    lpPaint->rcPaint = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return lpPaint->hdc;
}

EXTERN_C BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT*) { return IsWindow(hWnd); }

EXTERN_C BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    bool was_disabled;
    {
        auto lock = Lock();
        was_disabled = (w->style & WS_DISABLED) != 0;
        // Nothing is sent or repainted when the window is already in the wanted state.
        if (was_disabled == !bEnable) return was_disabled;
        if (bEnable) w->style &= ~WS_DISABLED;
        else w->style |= WS_DISABLED;
        w->needs_paint = true;
        // NextActiveLocked reads the disabled flag from the device's order, so it must be up to
        // date before another window is chosen.
        PublishLocked(*w);
    }
    if (!bEnable) {
        // A dialog keeps the control it had for when it is enabled and active again.
        HWND focus = GetFocus();
        if (focus && IsChild(hWnd, focus)) {
            auto lock = Lock();
            // This has to be noted before MoveFocusFrom below takes the focus away from the
            // control.
            if (w->dialog && !(w->style & WS_CHILD)) w->dialog->saved_focus = focus;
        }
        MoveFocusFrom(hWnd);
    }
    SendMessageW(hWnd, WM_ENABLE, bEnable, 0);
    return was_disabled;
}

EXTERN_C BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    auto lock = Lock();
    return !(w->style & WS_DISABLED);
}

EXTERN_C BOOL WINAPI SetForegroundWindow(HWND hWnd) {
    uintptr_t raw = FromHwnd(hWnd);
    HWND target = ToHwnd(raw & ~uintptr_t(1));
    // The test uses the cleared handle because proxies are looked up exactly, but the call passes
    // on the original, so the other program still learns of the low bit.
    if (IsProxyHandle(target)) return RemoteSetForeground(hWnd);
    WindowPtr w = FindOrFail(target);
    if (!w) return FALSE;
    {
        auto lock = Lock();
        if (raw & 1) {
            // The platform's convention: the low bit asks for the owned window that was last
            // active (the program's dialog rather than its hidden main window).
            auto popup = FindLocked(w->last_active_popup);
            // A remembered pop-up may be gone or have lost its owner since; the window itself is
            // used then.
            if (popup && popup->owner) w = popup;
        }
        target = TopLevelOfLocked(w->handle);
    }
    Activate(target);
    return TRUE;
}

// Another program's window in front is no window of this process: null, as for none.
EXTERN_C HWND WINAPI GetForegroundWindow(void) {
    auto lock = Lock();
    return OwnForegroundLocked();
}

EXTERN_C HWND WINAPI SetActiveWindow(HWND hWnd) {
    HWND old = GetForegroundWindow();
    if (!FindOrFail(hWnd)) return nullptr;
    Activate(hWnd);
    return old;
}

EXTERN_C HWND WINAPI GetActiveWindow(void) {
    auto lock = Lock();
    auto w = FindLocked(OwnForegroundLocked());
    // The active window is reported only to the thread that made it; other threads get null.
    return w && w->thread == CurrentThread() ? w->handle : nullptr;
}

EXTERN_C HWND WINAPI SetFocus(HWND hWnd) {
    QueuePtr q = CurrentQueue();
    HWND old;
    {
        auto lock = Lock();
        auto w = FindLocked(hWnd);
        if (hWnd && !w) {
            lock.unlock();
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Each thread has its own focus, and a thread cannot give it to a window of another one.
        if (w && w->thread != q->thread) return nullptr;
        old = q->focus;
        if (old == hWnd) return old;
        // The field changes before any message goes out, so GetFocus inside the WM_KILLFOCUS
        // handler already names the new window.
        q->focus = hWnd;
    }
    if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, WPARAM(hWnd), 0);
    // The WM_KILLFOCUS handler may have destroyed the window that was to get the focus.
    if (hWnd && IsWindow(hWnd)) SendMessageW(hWnd, WM_SETFOCUS, WPARAM(old), 0);
    return old;
}

EXTERN_C HWND WINAPI GetFocus(void) {
    QueuePtr q = CurrentQueue();
    auto lock = Lock();
    return FindLocked(q->focus) ? q->focus : nullptr;
}

EXTERN_C BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    if (!FindOrFail(hWnd)) return FALSE;
    // The text goes through the window's procedure, so a control can treat it in its own way;
    // DefWindowProcW is what stores it in the end for procedures that pass it on.
    return SendMessageW(hWnd, WM_SETTEXT, 0, LPARAM(lpString ? lpString : u"")) != 0;
}

EXTERN_C int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    if (!lpString || nMaxCount <= 0) return 0;
    // The buffer holds an empty string even when the handle turns out to be invalid.
    lpString[0] = 0;
    if (!FindOrFail(hWnd)) return 0;
    return int(SendMessageW(hWnd, WM_GETTEXT, WPARAM(nMaxCount), LPARAM(lpString)));
}

EXTERN_C int WINAPI GetWindowTextLengthW(HWND hWnd) {
    if (!FindOrFail(hWnd)) return 0;
    return int(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

EXTERN_C int WINAPI GetSystemMetrics(int nIndex) {
    auto lock = Lock();
    switch (nIndex) {
    case SM_CXSCREEN: return S().screen_w;
    case SM_CYSCREEN: return S().screen_h;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 13;
    case SM_CYCAPTION: return hostce::window::kTaskbarHeight;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXICON:
    case SM_CYICON: return hostce::kSystemIconSize;
    default: return 0;
    }
}

EXTERN_C BOOL WINAPI MessageBeep(UINT uType) {
    {
        auto lock = Lock();
        // The list in this process is filled only while such records are wanted; RecordBeep is
        // called either way, after the lock is released.
        if (hostce::InProcessRecords()) Beeps().push_back(uType);
    }
    hostce::win::RecordBeep(uType);
    return TRUE;
}

namespace hostce::window {

// Changes the size here and on the device but sends the windows no message, unlike TurnScreen and
// FollowDeviceScreen.
void SetScreenSize(int width, int height) {
    {
        auto lock = Lock();
        S().screen_w = width;
        S().screen_h = height;
    }
    SetDeviceScreen(width, height);
}

namespace {

// Under the lock: the shell keeps its menu bars at the bottom of the screen.
void PlaceMenuBarsLocked() {
    auto& s = S();
    for (auto& [value, w] : s.windows)
        if (w->kind == Kind::MenuBar) w->rect = RECT{0, s.screen_h - kMenuBarHeight, s.screen_w, s.screen_h};
}

void NotifyScreenChange(const std::vector<HWND>& top) {
    // Must be called without the lock, as the procedures of this thread's windows run during the
    // call. Windows of other threads are not waited for.
    for (HWND h : top) SendNotifyMessageW(h, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
}

}  // namespace

void TurnScreen() {
    std::vector<HWND> top;
    int width, height;
    {
        auto lock = Lock();
        auto& s = S();
        std::swap(s.screen_w, s.screen_h);
        width = s.screen_w;
        height = s.screen_h;
        // The list is copied so that the windows can be told after the lock is released, even if
        // their handlers change the z-order.
        top = s.z_order;
        PlaceMenuBarsLocked();
    }
    SetDeviceScreen(width, height);
    NotifyScreenChange(top);
}

void FollowDeviceScreen() {
    ScreenSize size = DeviceScreen();
    std::vector<HWND> top;
    {
        auto lock = Lock();
        auto& s = S();
        // Without a change no message goes out, so this can be called again and again at no cost
        // to the windows.
        if (s.screen_w == size.width && s.screen_h == size.height) return;
        s.screen_w = size.width;
        s.screen_h = size.height;
        top = s.z_order;
        PlaceMenuBarsLocked();
    }
    NotifyScreenChange(top);
}

std::vector<UINT> MessageBeeps() {
    auto lock = Lock();
    // The caller gets a copy made under the lock, which later beeps do not change.
    return Beeps();
}

}  // namespace hostce::window
