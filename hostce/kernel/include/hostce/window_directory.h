// The device's top-level windows in one z-order, and the one foreground window, shared by every
// program of a handheld (kept in the kernel's shared area).
//
// Each program's window system publishes its own top-level windows here as it creates, moves,
// raises, lowers and destroys them, and the foreground window as it activates one; it reads the
// order back to find the window that comes forward when one goes to the back, which may belong
// to another program. Entries of programs that have ended are dropped by the next reader.
// Thread-safe; host-only (device code sees it through the window calls).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostce::windows {

// What the order needs to know of a window.
enum TopWindowFlags : uint32_t {
    kTopVisible = 1,
    kTopTopmost = 2,       // WS_EX_TOPMOST: in front of every other window
    kTopNoActivate = 4,    // never the foreground window (menu bars, WS_EX_NOACTIVATE)
    kTopDisabled = 8,
};

struct TopWindow {
    int pid = 0;
    uint64_t start_time = 0;
    uintptr_t hwnd = 0;     // in its own program
    uintptr_t owner = 0;    // in the same program; 0 for none
    uint32_t thread = 0;
    uint32_t flags = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // on the screen
    std::u16string class_name;  // as registered; both kept to MAX_PATH - 1 characters
    std::u16string title;
    bool own() const;       // of the calling process
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

enum class Place { Keep, Front, Back };

// Adds or updates the calling process's window; `place` moves it to the front or the back of
// its band (topmost windows stay in front of the others).
void Publish(const TopWindow& window, Place place);
void Withdraw(uintptr_t hwnd);
// Forgets every window of the calling process (its window system was reset).
void WithdrawAll();

// Front first.
std::vector<TopWindow> ZOrder();
// The window `hwnd` of the program (pid, start_time), while it is in the order.
std::optional<TopWindow> Find(int pid, uint64_t start_time, uintptr_t hwnd);
// `mapped_only`: none unless this process uses the kernel's area already (a process that
// never did has no window, and its keys need not make the area).
std::optional<TopWindow> Foreground(bool mapped_only = false);
// The calling process's window becomes the foreground window (0: none, only when the
// foreground window is the process's own or nobody's).
void SetForeground(uintptr_t hwnd);
// Another program's window becomes the foreground window.
void SetForeground(const TopWindow& window);

}  // namespace hostce::windows
