// Waiting on state: polls a condition until it holds. The guard bounds only a broken test; a
// test decides nothing from the time spent, only from the state it waited for.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

inline constexpr std::chrono::seconds kPollGuard{20};

// True once pred() holds, polled every `interval` of real time; false when the guard passed
// first.
template <class Pred>
bool PollUntil(Pred pred, std::chrono::milliseconds interval = std::chrono::milliseconds(1),
               std::chrono::milliseconds guard = kPollGuard) {
    auto deadline = std::chrono::steady_clock::now() + guard;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace testing_support
