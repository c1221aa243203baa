// The host clock: tick wrap, manual time, recorded sleeps, fixed local time.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <windows.h>

#include "hostce/clock.h"
#include "hostce/device_dir.h"

namespace {

TEST(Clock, TickCounterWrapsAndUnsignedDifferenceSpansTheWrap) {
    hostce::clock::SetManual(true);
    hostce::clock::SetTickNow(0xFFFFFF00u);
    DWORD before = GetTickCount();
    Sleep(0x180);
    DWORD after = GetTickCount();
    EXPECT_EQ(before, 0xFFFFFF00u);
    EXPECT_EQ(after, 0x80u);
    EXPECT_EQ(DWORD(after - before), 0x180u);
}

TEST(Clock, ManualSleepsAdvanceTimeAndAreRecordedWithTheirStartTick) {
    hostce::clock::SetManual(true);
    hostce::clock::SetTickNow(1000);
    Sleep(120);
    Sleep(0);
    hostce::clock::Advance(30);
    Sleep(180);
    auto sleeps = hostce::clock::Sleeps();
    ASSERT_EQ(sleeps.size(), 3u);
    EXPECT_EQ(sleeps[0].milliseconds, 120u);
    EXPECT_EQ(sleeps[0].tick, 1000u);
    EXPECT_EQ(sleeps[1].milliseconds, 0u);
    EXPECT_EQ(sleeps[1].tick, 1120u);
    EXPECT_EQ(sleeps[2].tick, 1150u);
    EXPECT_EQ(GetTickCount(), 1330u);
    EXPECT_EQ(hostce::clock::TotalSleptMs(), 300u);
}

TEST(Clock, ScaledTimeSleepsLessRealTime) {
    hostce::clock::SetTimeScale(1000.0);
    DWORD before = GetTickCount();
    auto real_before = std::chrono::steady_clock::now();
    Sleep(2000);  // two real milliseconds
    auto real = std::chrono::steady_clock::now() - real_before;
    EXPECT_GE(DWORD(GetTickCount() - before), 2000u);
    EXPECT_GE(real, std::chrono::milliseconds(2));
    // A bound far above the 2 ms, so that a busy machine stays below it, and far below the
    // 2000 ms that an unscaled sleep would take.
    EXPECT_LT(real, std::chrono::milliseconds(500)) << "the sleep was not scaled";
}

TEST(Clock, StartsWithTheTimeScaleOfTheEnvironment) {
    // Each row: the variable's text (null: unset) and the real ns that 1000 device ms take.
    const std::pair<const char*, int64_t> rows[] = {
        {nullptr, 1000000000}, {"4", 250000000}, {"0.5", 2000000000}, {"0", 1000000000},
        {"-2", 1000000000},    {"fast", 1000000000}, {"3x", 1000000000}, {"inf", 1000000000},
    };
    for (const auto& [text, real_ns] : rows) {
        if (text) setenv("TAGWRIGHT_TIME_SCALE", text, 1);
        else unsetenv("TAGWRIGHT_TIME_SCALE");
        hostce::ResetHostState();
        EXPECT_EQ(hostce::clock::RealDurationFor(1000).count(), real_ns) << (text ? text : "unset");
    }
    unsetenv("TAGWRIGHT_TIME_SCALE");
    hostce::ResetHostState();
}

TEST(Clock, FixedLocalTimeIsReturnedUntilCleared) {
    SYSTEMTIME fixed{2017, 3, 2, 7, 9, 5, 3, 0};
    hostce::clock::SetFixedLocalTime(fixed);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2017);
    EXPECT_EQ(now.wMonth, 3);
    EXPECT_EQ(now.wDay, 7);
    EXPECT_EQ(now.wHour, 9);
    EXPECT_EQ(now.wMinute, 5);
    EXPECT_EQ(now.wSecond, 3);
    hostce::clock::ClearFixedLocalTime();
    GetLocalTime(&now);
    EXPECT_GT(now.wYear, 2020);
}

// The handheld's clock set by another process (as the emulator sets it for the programs it
// starts) reaches this one; a fixed time of this process's own comes first.
TEST(Clock, TheDevicesLocalTimeReachesEveryProcessUntilItRunsAgain) {
    const SYSTEMTIME device_time{2026, 12, 3, 16, 23, 59, 58, 0};
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        hostce::clock::SetDeviceLocalTime(device_time);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    auto same = [](const SYSTEMTIME& a, const SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_TRUE(same(now, device_time)) << now.wYear << "-" << now.wMonth << "-" << now.wDay << " " << now.wHour;
    ASSERT_TRUE(hostce::clock::DeviceLocalTime());
    EXPECT_TRUE(same(*hostce::clock::DeviceLocalTime(), device_time));

    const SYSTEMTIME own{2017, 3, 2, 7, 9, 5, 3, 0};
    hostce::clock::SetFixedLocalTime(own);
    GetLocalTime(&now);
    EXPECT_TRUE(same(now, own));
    hostce::clock::ClearFixedLocalTime();

    hostce::clock::SetDeviceLocalTime(std::nullopt);
    EXPECT_FALSE(hostce::clock::DeviceLocalTime());
    GetLocalTime(&now);
    EXPECT_FALSE(same(now, device_time));
    EXPECT_GT(now.wYear, 2020);
}

}  // namespace
