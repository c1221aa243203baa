// The event listener: a background process per device that holds "RfidBeginScan" and
// "RfidEndScan" open and records every signal with its event data, so that the emulator can
// tell what each scan announced to other applications.
//
// One per device: its pid file ("emulator-listener.pid": pid and process start time) in the
// device directory tells whether it lives. It writes each signal as a line "<event> <data>
// <tick> <input events>" to "emulator-events.log", and ends on SIGTERM (StopListener) or when the device
// directory disappears.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emulator {

struct SeenEvent {
    std::string name;  // "RfidBeginScan" or "RfidEndScan"
    uint32_t data = 0;
    uint32_t tick = 0;  // GetTickCount when the listener took it
    // Key events in the input stream when the listener took it: a scan types before it signals
    // "RfidEndScan", so its typing ends at or before this count.
    uint64_t input = 0;
};

// Starts the listener unless it runs; returns once it holds both events.
void EnsureListener();
// Ends the listener if it runs and waits for its end; whether one was running.
bool StopListener();
std::optional<int> ListenerPid();

// The signals recorded so far. While the listener runs, first waits (bounded) until it has
// taken and written every signal made so far: both events unset, and the listener waiting on
// them again.
std::vector<SeenEvent> SeenEvents();
// The events recorded since *offset (a byte offset into the record, 0 at first), which then
// moves past them; a line still being written waits for the next call.
std::vector<SeenEvent> SeenEventsSince(uint64_t* offset);

}  // namespace emulator
