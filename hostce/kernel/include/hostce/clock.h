// The host clock behind GetTickCount, Sleep and GetLocalTime, and its test controls.
//
// Modes:
//  - real (default): ticks follow the machine's monotonic clock, Sleep sleeps;
//  - scaled: SetTimeScale(n) makes device time run n times faster than real time, so that
//    Sleep(100) sleeps 100/n real ms and ticks advance n ms per real ms (multi-threaded tests);
//  - manual: device time stands still except for Sleep and Advance, which move it at once
//    without waiting (single-threaded tests of fixed waits).
// Every Sleep is recorded with the tick it started at and the calling thread, in every mode.
// The environment variable TAGWRIGHT_TIME_SCALE (a number > 0; other values are ignored) sets
// the scale the clock starts with, so that a test or tool can run the device time of programs
// it starts faster.
// All controls are per process and are reset by ResetHostState (to the starting scale, read
// from the environment again). Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "ce/base.h"

namespace hostce::clock {

struct SleepRecord {
    uint32_t milliseconds;  // as requested
    uint32_t tick;          // GetTickCount when the sleep began
    uint64_t thread;        // the calling thread's id (GetCurrentThreadId)
};

// Shifts GetTickCount so that it reads `tick` now (e.g. 0xFFFFFF00 to reach the wrap).
void SetTickNow(uint32_t tick);
void SetTimeScale(double scale);
void SetManual(bool manual);
// Manual mode: moves device time on by `milliseconds`, as a Sleep would, without recording it.
void Advance(uint32_t milliseconds);

// GetLocalTime returns this time (advanced by elapsed device time is not applied) until cleared.
void SetFixedLocalTime(const SYSTEMTIME& time);
void ClearFixedLocalTime();

// The handheld's clock, for every process of the device (the emulator's `clock set`): a fixed
// local time kept in the device directory ("local-time"), which GetLocalTime returns in any
// process that has no fixed time of its own; none: the clock follows the host's local time.
// Not reset by ResetHostState: it belongs to the device.
void SetDeviceLocalTime(const std::optional<SYSTEMTIME>& time);
std::optional<SYSTEMTIME> DeviceLocalTime();

std::vector<SleepRecord> Sleeps();
void ClearSleeps();
// Sum of the recorded sleeps of the calling thread, or of all threads.
uint64_t TotalSleptMs(bool calling_thread_only = false);

// The real time to wait for `milliseconds` of device time (for timed kernel waits); in manual
// mode the device clock is advanced and zero returned.
std::chrono::nanoseconds RealDurationFor(uint32_t milliseconds);

// Device ticks as a 64-bit count that does not wrap (for host-side deadlines).
uint64_t DeviceMilliseconds();

}  // namespace hostce::clock
