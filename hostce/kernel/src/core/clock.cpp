// The host clock: device ticks from the monotonic clock, scaled or driven by hand in tests.
#include "hostce/clock.h"
#include "hostce/process.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "ce/time.h"
#include "hostce/device_dir.h"

namespace hostce::clock {
namespace {

using Steady = std::chrono::steady_clock;

// Produces device ticks, sleeps and wall time from the host's clocks. The shared state sits behind
// one mutex, which callers of the helpers ending in Locked must already hold. A tick is the device
// milliseconds plus an offset, cut to 32 bits, and sleeping divides by the same scale that speeds
// the ticks up. Wall time is separate: it comes from a pinned value, the device's local-time file
// or the host's real-time clock, and ignores the scale.
struct ClockState {
    std::mutex mutex;
    double scale = 1.0;
    // While set, device time stands still except for Advance, Sleep and RealDurationFor.
    bool manual = false;
    // Device ms = base_device + (real now - base_real) * scale; re-based whenever the mode or
    // scale changes so that device time never jumps backwards.
    Steady::time_point base_real = Steady::now();
    uint64_t base_device = 0;
    int64_t offset = 0;  // added to the device ms before truncation to 32 bits
    std::optional<SYSTEMTIME> fixed_local;
    std::vector<SleepRecord> sleeps;
};

uint64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

// TAGWRIGHT_TIME_SCALE: a number > 0; anything else (or nothing) is real time.
double ScaleFromEnvironment() {
    const char* text = std::getenv("TAGWRIGHT_TIME_SCALE");
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    double scale = std::strtod(text, &end);
    return (*end == '\0' && std::isfinite(scale) && scale > 0) ? scale : 1.0;
}

// Built on first use and never deleted, so it stays usable while other statics are destroyed at
// exit. The reset callback calls State() itself, which works because registering only stores it;
// running it inside this initializer would re-enter the initialization.
ClockState& State() {
    static ClockState* state = [] {
        auto* s = new ClockState;
        s->base_device = MonotonicMs();
        s->scale = ScaleFromEnvironment();
        RegisterHostReset("clock", [] {
            ClockState& st = State();
            std::lock_guard<std::mutex> lock(st.mutex);
            st.scale = ScaleFromEnvironment();
            st.manual = false;
            st.base_real = Steady::now();
            st.base_device = MonotonicMs();
            st.offset = 0;
            st.fixed_local.reset();
            st.sleeps.clear();
        });
        return s;
    }();
    return *state;
}

uint64_t DeviceMsLocked(ClockState& s) {
    if (s.manual) return s.base_device;
    // With base_device 5000 and scale 10, 200 real ms after the last re-base gives 5000 + 2000 =
    // 7000.
    auto real = std::chrono::duration<double, std::milli>(Steady::now() - s.base_real).count();
    return s.base_device + uint64_t(real * s.scale);
}

void RebaseLocked(ClockState& s) {
    // Must come before base_real moves, or the time elapsed since the last re-base would be lost.
    s.base_device = DeviceMsLocked(s);
    s.base_real = Steady::now();
}

uint64_t CurrentThreadId() { return uint64_t(syscall(SYS_gettid)); }

std::filesystem::path DeviceLocalTimePath() { return hostce::DevicePath("local-time"); }

}  // namespace

void SetTickNow(uint32_t tick) {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Shifts the reading rather than the base: at device ms 5000, asking for tick 100 stores
    // -4900, and later ticks run on from 100.
    s.offset = int64_t(tick) - int64_t(DeviceMsLocked(s));
}

void SetTimeScale(double scale) {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Time elapsed so far is banked at the old scale; changing the scale first would stretch it
    // retroactively.
    RebaseLocked(s);
    s.scale = scale > 0 ? scale : 1.0;
}

void SetManual(bool manual) {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Entering manual mode freezes the clock at its current reading. On leaving, real time counts
    // from now, so the period spent in manual mode adds nothing.
    RebaseLocked(s);
    s.manual = manual;
}

void Advance(uint32_t milliseconds) {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.manual) s.base_device += milliseconds;
}

void SetFixedLocalTime(const SYSTEMTIME& time) {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.fixed_local = time;
}

void ClearFixedLocalTime() {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.fixed_local.reset();
}

// The file holds the SYSTEMTIME's eight fields as numbers, in their order.
void SetDeviceLocalTime(const std::optional<SYSTEMTIME>& time) {
    std::error_code ec;
    if (!time) {
        std::filesystem::remove(DeviceLocalTimePath(), ec);
        return;
    }
    // Written beside the target and renamed over it, so a reader in another process finds the old
    // file or the new one, not half a line. The inner block closes the stream, flushing it, before
    // the rename.
    auto temp = DeviceLocalTimePath();
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << time->wYear << ' ' << time->wMonth << ' ' << time->wDayOfWeek << ' ' << time->wDay << ' ' << time->wHour
            << ' ' << time->wMinute << ' ' << time->wSecond << ' ' << time->wMilliseconds << '\n';
    }
    std::filesystem::rename(temp, DeviceLocalTimePath(), ec);
}

std::optional<SYSTEMTIME> DeviceLocalTime() {
    std::ifstream in(DeviceLocalTimePath());
    SYSTEMTIME t{};
    // A missing file and one with fewer than eight readable numbers both end here, as no device
    // time.
    if (!(in >> t.wYear >> t.wMonth >> t.wDayOfWeek >> t.wDay >> t.wHour >> t.wMinute >> t.wSecond >> t.wMilliseconds))
        return std::nullopt;
    return t;
}

std::vector<SleepRecord> Sleeps() {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.sleeps;
}

void ClearSleeps() {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sleeps.clear();
}

uint64_t TotalSleptMs(bool calling_thread_only) {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    uint64_t me = CurrentThreadId(), total = 0;
    for (const auto& r : s.sleeps)
        if (!calling_thread_only || r.thread == me) total += r.milliseconds;
    return total;
}

// The host time a caller should wait for a device timeout: 1000 ms at scale 4 is 250 real ms. In
// manual mode the call itself moves the clock past the whole wait and returns zero. Unlike Sleep,
// it adds no sleep record.
std::chrono::nanoseconds RealDurationFor(uint32_t milliseconds) {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.manual) {
        s.base_device += milliseconds;
        return std::chrono::nanoseconds(0);
    }
    return std::chrono::nanoseconds(int64_t(double(milliseconds) * 1e6 / s.scale));
}

uint64_t DeviceMilliseconds() {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return uint64_t(int64_t(DeviceMsLocked(s)) + s.offset);
}

}  // namespace hostce::clock

using namespace hostce::clock;

// The cast wraps to 0 after 2^32 ms, about 49.7 days, so compare ticks by unsigned subtraction.
DWORD WINAPI GetTickCount(void) { return DWORD(DeviceMilliseconds()); }

void WINAPI Sleep(DWORD dwMilliseconds) {
    auto& s = State();
    std::chrono::nanoseconds real{0};
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Taken before manual mode advances the clock, so the record shows when the sleep began.
        uint32_t tick = uint32_t(int64_t(DeviceMsLocked(s)) + s.offset);
        if (hostce::InProcessRecords()) s.sleeps.push_back({dwMilliseconds, tick, CurrentThreadId()});
        if (s.manual) s.base_device += dwMilliseconds;
        else real = std::chrono::nanoseconds(int64_t(double(dwMilliseconds) * 1e6 / s.scale));
    }
    // The lock is released by now, so other threads can read or change the clock during the wait.
    // Zero-length and manual sleeps still give up the processor.
    if (real.count() > 0) std::this_thread::sleep_for(real);
    else std::this_thread::yield();
}

static void FillSystemTime(LPSYSTEMTIME out, const std::tm& tm, long millis) {
    // std::tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and
    // months from 1.
    out->wYear = WORD(tm.tm_year + 1900);
    out->wMonth = WORD(tm.tm_mon + 1);
    out->wDayOfWeek = WORD(tm.tm_wday);
    out->wDay = WORD(tm.tm_mday);
    out->wHour = WORD(tm.tm_hour);
    out->wMinute = WORD(tm.tm_min);
    out->wSecond = WORD(tm.tm_sec);
    out->wMilliseconds = WORD(millis);
}

// Sources are tried in order: the pinned time, which answers local and system requests alike, then
// the device's file for local requests only, then the host clock.
static void HostTime(LPSYSTEMTIME out, bool local) {
    if (!out) return;
    auto& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.fixed_local) {
            *out = *s.fixed_local;
            return;
        }
    }
    if (auto device = local ? DeviceLocalTime() : std::nullopt) {
        *out = *device;
        return;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    if (local) localtime_r(&ts.tv_sec, &tm);
    else gmtime_r(&ts.tv_sec, &tm);
    FillSystemTime(out, tm, ts.tv_nsec / 1000000);
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) { HostTime(lpSystemTime, true); }
void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) { HostTime(lpSystemTime, false); }
