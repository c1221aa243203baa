// Cross-process event latency: a set in this process until the wake in another.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "child.h"
#include "support/bench_iterations.h"
#include "support/temp_device.h"

namespace {

constexpr int kRounds = 5000;

DWORD MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return DWORD(uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u);
}

// The child wakes on "BenchPing", measures how long after the set (the set time travels as
// the event data) and answers on "BenchPong" with that latency. Argument: microseconds to
// pause before each set; with a pause the child is asleep in its wait when the set comes, with
// none it often is still on its way there.
void CrossProcessEventWake(benchmark::State& state) {
    const timespec pause{0, long(state.range(0)) * 1000};
    testing_support::TempDevice device;
    kernel_test::InstallChild();
    HANDLE ping = CreateEventW(NULL, FALSE, FALSE, TEXT("BenchPing"));
    HANDLE pong = CreateEventW(NULL, FALSE, FALSE, TEXT("BenchPong"));
    PROCESS_INFORMATION child = kernel_test::StartChild("echo BenchPing BenchPong " + std::to_string(state.max_iterations + 1));
    auto round = [&] {
        if (pause.tv_nsec) nanosleep(&pause, nullptr);
        SetEventData(ping, MonotonicMicros());
        SetEvent(ping);
        if (WaitForSingleObject(pong, 20000) != WAIT_OBJECT_0) state.SkipWithError("no answer from the child");
        return GetEventData(pong);
    };
    round();  // the child's start-up
    std::vector<DWORD> latencies;
    latencies.reserve(size_t(state.max_iterations));
    for (auto _ : state) latencies.push_back(round());
    kernel_test::FinishChild(child);
    CloseHandle(ping);
    CloseHandle(pong);
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}
BENCHMARK(CrossProcessEventWake)->Arg(0)->Arg(200)->Iterations(testing_support::FullOrSmoke(kRounds))->Unit(benchmark::kMicrosecond);

}  // namespace
