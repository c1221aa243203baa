// The device's top-level windows and foreground window, in the kernel's shared area.
#include "hostce/window_directory.h"

#include <algorithm>

#include "hostce/process_identity.h"
#include "shared_area.h"

namespace hostce::windows {
namespace {

using kernel::Area;
using kernel::AreaLock;
using kernel::TopWindowSlot;
using kernel::WindowDirectory;

// Keeps one z-ordered array of top-level windows, shared by the device's programs, plus a copy of
// the foreground window's slot. Readers and writers alike go through Update, which takes the area
// lock, drops windows of ended programs with Sweep and then runs the caller's change on what is
// left. A slot belongs to the process whose pid and start time it carries, so a reused pid does
// not inherit old windows. Topmost windows form a band ahead of the others, and Insert keeps the
// two bands apart.
bool Mine(const TopWindowSlot& s) { return s.pid == kernel::SelfPid() && s.start_time == kernel::SelfStartTime(); }

// Pid 0 marks an empty slot and counts as dead. This process's own slots pass without a
// ProcessLives query.
bool Lives(const TopWindowSlot& s) { return s.pid != 0 && (Mine(s) || ProcessLives(s.pid, s.start_time)); }

TopWindow ToWindow(const TopWindowSlot& s) {
    return TopWindow{s.pid, s.start_time, uintptr_t(s.hwnd), uintptr_t(s.owner), s.thread, s.flags,
                     s.left, s.top, s.right, s.bottom, s.class_name, s.title};
}

void CopyName(char16_t (&to)[kernel::kNameChars], const std::u16string& from) {
    // One element is held back for the terminator, so a longer name is cut to kNameChars - 1
    // UTF-16 units.
    size_t n = std::min(from.size(), size_t(kernel::kNameChars - 1));
    std::copy_n(from.data(), n, to);
    to[n] = u'\0';
}

TopWindowSlot ToSlot(const TopWindow& w) {
    TopWindowSlot slot{w.pid, w.thread, w.start_time, w.hwnd, w.owner, w.flags, w.left, w.top, w.right, w.bottom, 0, {}, {}};
    CopyName(slot.class_name, w.class_name);
    CopyName(slot.title, w.title);
    return slot;
}

// Closes the gap by moving the tail down one place, so the next window now sits at index i. Loops
// that erase must therefore look at i again instead of advancing, as Sweep and WithdrawAll do.
void EraseAt(WindowDirectory& d, uint32_t i) {
    std::copy(d.z + i + 1, d.z + d.count, d.z + i);
    --d.count;
}

// Under the lock: drops the windows of programs that have ended.
void Sweep(WindowDirectory& d) {
    for (uint32_t i = 0; i < d.count;)
        if (Lives(d.z[i])) ++i;
        else EraseAt(d, i);
    if (d.foreground.pid && !Lives(d.foreground)) {
        // The program in front ended without handing the front on: the frontmost window that
        // can be active comes forward, as the system does for a program that dies.
        d.foreground = TopWindowSlot{};
        // Runs front to back and stops at the first visible window that is neither disabled nor
        // marked as not activating. With no such window the foreground stays empty.
        for (uint32_t i = 0; i < d.count && !d.foreground.pid; ++i)
            if ((d.z[i].flags & kTopVisible) && !(d.z[i].flags & (kTopNoActivate | kTopDisabled)))
                d.foreground = d.z[i];
    }
}

// Looks among this process's windows alone, since another program may use the same hwnd value.
// Publish and Withdraw rely on this to leave foreign slots untouched.
int IndexOf(const WindowDirectory& d, uintptr_t hwnd) {
    for (uint32_t i = 0; i < d.count; ++i)
        if (Mine(d.z[i]) && d.z[i].hwnd == hwnd) return int(i);
    return -1;
}

// Under the lock: puts the slot at the front or the back of its band.
void Insert(WindowDirectory& d, const TopWindowSlot& slot, bool front) {
    if (d.count == kernel::kMaxTopWindows) return;  // a full screen: the window is left out of the order
    bool topmost = slot.flags & kTopTopmost;
    uint32_t at;
    // With the order T1 T2 N1 (T topmost), a topmost window goes to 0 at the front and 2 at the
    // back, an ordinary one to 2 at the front and 3 at the back.
    if (front) {
        at = 0;
        if (!topmost)
            while (at < d.count && (d.z[at].flags & kTopTopmost)) ++at;
    } else {
        at = d.count;
        if (topmost) {
            at = 0;
            while (at < d.count && (d.z[at].flags & kTopTopmost)) ++at;
        }
    }
    // Copies from the end because source and target overlap. The check for a full array above
    // guarantees room for the extra element.
    std::copy_backward(d.z + at, d.z + d.count, d.z + d.count + 1);
    d.z[at] = slot;
    ++d.count;
}

// `mapped_only`: a change that only takes something away, which needs no area where none
// is mapped (a process ending after its device went, a reset).
template <class Change>
void Update(Change&& change, bool notify = true, bool mapped_only = false) {
    auto area = mapped_only ? Area::Mapped() : Area::Current();
    if (!area) return;
    {
        AreaLock lock(*area);
        WindowDirectory& d = area->layout().windows;
        Sweep(d);
        change(d);
    }
    // Announced after the lock is released and after the change is complete.
    if (notify) area->Notify();
}

}  // namespace

bool TopWindow::own() const { return pid == kernel::SelfPid() && start_time == kernel::SelfStartTime(); }

// Adds a window or replaces its slot. Place::Keep holds the position of a known window, while a
// window not yet listed goes to the front of its band.
void Publish(const TopWindow& window, Place place) {
    Update([&](WindowDirectory& d) {
        TopWindowSlot slot = ToSlot(window);
        // Ownership is stamped here, whatever identity the caller's window carries.
        slot.pid = kernel::SelfPid();
        slot.start_time = kernel::SelfStartTime();
        uintptr_t hwnd = window.hwnd;
        uint32_t flags = window.flags;
        int i = IndexOf(d, hwnd);
        bool front = place != Place::Back;
        if (i >= 0) {
            // The XOR leaves the topmost bit set just when old and new flags differ in it. Such a
            // window cannot keep its index, as it would then sit in the wrong band.
            bool band_changed = (d.z[i].flags ^ flags) & kTopTopmost;
            if (place == Place::Keep && !band_changed) {
                d.z[i] = slot;
                return;
            }
            if (place == Place::Keep) front = true;
            EraseAt(d, uint32_t(i));
        }
        Insert(d, slot, front);
        // The foreground is a copy of a slot, not an index, so it has to be refreshed separately.
        if (Mine(d.foreground) && d.foreground.hwnd == hwnd) d.foreground = slot;
    });
}

// Clears the foreground if this window held it, without choosing a successor. Sweep picks one just
// for a program that has ended.
void Withdraw(uintptr_t hwnd) {
    Update([&](WindowDirectory& d) {
        int i = IndexOf(d, hwnd);
        if (i >= 0) EraseAt(d, uint32_t(i));
        if (Mine(d.foreground) && d.foreground.hwnd == hwnd) d.foreground = TopWindowSlot{};
    }, true, true);
}

void WithdrawAll() {
    Update([&](WindowDirectory& d) {
        for (uint32_t i = 0; i < d.count;)
            if (Mine(d.z[i])) EraseAt(d, i);
            else ++i;
        if (Mine(d.foreground)) d.foreground = TopWindowSlot{};
    }, true, true);
}

std::vector<TopWindow> ZOrder() {
    std::vector<TopWindow> out;
    Update([&](WindowDirectory& d) {
        for (uint32_t i = 0; i < d.count; ++i) out.push_back(ToWindow(d.z[i]));
    }, false);
    return out;
}

// Needs pid, start time and hwnd together, since an hwnd alone does not identify a window across
// programs.
std::optional<TopWindow> Find(int pid, uint64_t start_time, uintptr_t hwnd) {
    std::optional<TopWindow> out;
    Update([&](WindowDirectory& d) {
        for (uint32_t i = 0; i < d.count && !out; ++i)
            if (d.z[i].pid == pid && d.z[i].start_time == start_time && d.z[i].hwnd == hwnd) out = ToWindow(d.z[i]);
    }, false);
    return out;
}

std::optional<TopWindow> Foreground(bool mapped_only) {
    std::optional<TopWindow> out;
    Update([&](WindowDirectory& d) {
        if (d.foreground.pid) out = ToWindow(d.foreground);
    }, false, mapped_only);
    return out;
}

void SetForeground(uintptr_t hwnd) {
    Update([&](WindowDirectory& d) {
        if (!hwnd) {
            // Giving up the foreground works when it is empty or held by this process, so a late
            // call cannot clear another program's window.
            if (!d.foreground.pid || Mine(d.foreground)) d.foreground = TopWindowSlot{};
            return;
        }
        int i = IndexOf(d, hwnd);
        // A window not in the order can still be in front. Its slot then carries identity alone,
        // until Publish fills in the rest.
        TopWindowSlot own{};
        own.pid = kernel::SelfPid();
        own.start_time = kernel::SelfStartTime();
        own.hwnd = hwnd;
        d.foreground = i >= 0 ? d.z[i] : own;
    });
}

// Takes any program's window as given, without looking it up in the order. If that program has
// ended, the next Update replaces it through Sweep.
void SetForeground(const TopWindow& w) {
    Update([&](WindowDirectory& d) {
        d.foreground = ToSlot(w);
    });
}

}  // namespace hostce::windows
