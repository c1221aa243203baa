// Watching a started Tagwright come up: the splash's progress as it moves, until its main
// status dialog is up, it waits in a message box, or it has ended.
#pragma once

#include <functional>
#include <optional>

#include "cli.h"

namespace emulator {

enum class StartOutcome { Up, InMessageBox, Ended, TimedOut };

struct StartWatch {
    int pid = 0;
    std::function<bool()> ended;  // whether the process has ended
    std::optional<Json> box;      // the open box, when the outcome is InMessageBox
};

// Reports the splash's progress as lines and as "splash_progress".
StartOutcome WatchStart(StartWatch& watch, Report& report);

// Reports the outcome of a Tagwright the emulator did not start itself (the installer or a boot
// did), or one whose start-up went on after an answer, as "tagwright": its pid and state
// ("running", "message-box", "ended" with its exit code).
void FollowStartedTagwright(int pid, Report& report);
void FollowStartUp(int pid, Report& report);

// Whether Tagwright is still starting up: its main status dialog is not up yet.
bool StartingUp(int pid);

}  // namespace emulator
