// The observers of this program's window system.
#include "hostce/window_observer.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "window_state.h"

namespace hostce::window {
namespace {

// Keeps one process-wide list of observers, each held once, and tells them when a window is about
// to be made.
struct Observers {
    std::mutex mutex;
    std::vector<Observer*> list;
};

Observers& All() {
    static auto* observers = new Observers;
    return *observers;
}

}  // namespace

void AddObserver(Observer* observer) {
    std::lock_guard<std::mutex> lock(All().mutex);
    if (std::find(All().list.begin(), All().list.end(), observer) == All().list.end()) All().list.push_back(observer);
}

void TellWindowMade() {
    std::vector<Observer*> observers;
    {
        // The list is copied under the mutex and called after it is released, so an observer may
        // itself call AddObserver.
        std::lock_guard<std::mutex> lock(All().mutex);
        observers = All().list;
    }
    for (Observer* o : observers) o->WindowMade();
}

}  // namespace hostce::window
