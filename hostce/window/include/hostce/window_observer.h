// What the window system tells the layers above it (automation) about this program's windows,
// so that it depends on none of them.
// Thread-safe; host-only.
#pragma once

namespace hostce::window {

class Observer {
public:
    virtual ~Observer() = default;
    // On the thread that makes the window, before the window exists; every time.
    virtual void WindowMade() = 0;
};

// Adds an observer for the life of the process (each at most once).
void AddObserver(Observer* observer);

}  // namespace hostce::window
