// One scan from the trigger to the first key event: the scan trigger thread waiting, the module
// asleep for more than 300 ms, the serial link model on. Reported as the time above the floor
// that the link sets for the wake, its check, one read and the sleep (goal: median under 1 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/prctl.h>
#include <thread>
#include <vector>

#include <windows.h>

#include "app/program_state.h"
#include "app/settings.h"
#include "device/buttons.h"
#include "device/input_stream.h"
#include "device/rfid.h"
#include "hostce/clock.h"
#include "module/reader_connection.h"
#include "scan/scan_cycle.h"
#include "scan/scan_trigger.h"
#include "support/bench_iterations.h"
#include "support/temp_device.h"

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

bool InputStreamEmpty(const std::filesystem::path& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error || size == 0;
}

void BM_TriggerToFirstKey(benchmark::State& state) {
    testing_support::TempDevice dir;
    prctl(PR_SET_TIMERSLACK, 1UL);  // the link's waits are a few ms: no batched wake-ups
    InitializeCriticalSection(&g_csModule);
    InitScanLocks();
    BeepOnGood = FALSE;
    device::rfid::SetBootTime(0);
    device::rfid::SetLinkModel(state.range(0) != 0);
    device::rfid::PlaceTag(u"E2003412DC03011812345678");
    device::buttons::ReleaseButton();
    PowerUpModule(NULL);
    SleepModule();

    HANDLE trigger = CreateEventW(NULL, FALSE, FALSE, TEXT("TagTriggerEvent"));
    HANDLE kill = CreateEventW(NULL, FALSE, FALSE, TEXT("KillScanThread"));
    HANDLE end = CreateEventW(NULL, FALSE, FALSE, TEXT("RfidEndScan"));
    HANDLE thread = CreateThread(NULL, 0, ScanTriggerThread, NULL, 0, NULL);
    while (device::buttons::MappedButtonRegisters() == 0) std::this_thread::yield();
    auto stream = device::InputStreamPath();

    std::vector<double> excess_ms, floor_ms;
    for (auto _ : state) {
        state.PauseTiming();
        // Give the thread time to get back into its wait: a trigger set before would be discarded.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        device::ClearInputStream();
        // The module has slept more than 300 ms: the wake does not wait.
        hostce::clock::SetTickNow(GetTickCount() + 400);
        uint64_t bytes0 = device::rfid::Link().bytes;
        state.ResumeTiming();
        auto start = Clock::now();
        EventModify(trigger, EVENT_SET);  // what TagTrigger does
        bool discarded = false;
        while (InputStreamEmpty(stream)) {
            std::this_thread::yield();  // leave the cores to the scan
            if (Clock::now() - start > std::chrono::seconds(1) && !discarded) {
                discarded = true;  // the thread was not back in its wait yet: press again
                EventModify(trigger, EVENT_SET);
            }
        }
        auto first_key = Clock::now();
        state.PauseTiming();
        WaitForSingleObject(end, INFINITE);
        double floor = state.range(0) == 0 ? 0.0 : double(device::rfid::Link().bytes - bytes0) * device::rfid::kBitsPerByte * 1000.0 /
                       device::rfid::kBaud;
        if (discarded) {
            state.ResumeTiming();
            continue;
        }
        floor_ms.push_back(floor);
        excess_ms.push_back(std::chrono::duration<double, std::milli>(first_key - start).count() - floor);
        state.ResumeTiming();
    }
    state.counters["floor_ms"] = Percentile(floor_ms, 0.5);
    state.counters["excess_median_ms"] = Percentile(excess_ms, 0.5);
    state.counters["excess_p90_ms"] = Percentile(excess_ms, 0.9);

    SetEvent(kill);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(trigger);
    CloseHandle(kill);
    CloseHandle(end);
    PowerDownModule();
    DeleteScanLocks();
    DeleteCriticalSection(&g_csModule);
}
// Argument: the link model on (1) or off (0: what the path costs beside the link).
BENCHMARK(BM_TriggerToFirstKey)->Arg(1)->Arg(0)->Iterations(testing_support::FullOrSmoke(200))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
