// One settings read as the program makes it: open the settings key, query a DWORD, close.
#include <benchmark/benchmark.h>

#include <windows.h>

#include "support/bench_iterations.h"
#include "support/temp_device.h"

namespace {

// Times a registry round trip on a TempDevice that is in place before the first registry call. The
// key is created and the value 10 stored once ahead of the loop, so only the open, the query and
// the close are measured.
void BM_SettingsRead(benchmark::State& state) {
    testing_support::TempDevice device;
    HKEY key = nullptr;
    DWORD value = 10, disposition = 0;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane\\Tagwright", 0, nullptr, 0, 0, nullptr, &key, &disposition);
    RegSetValueExW(key, u"ScanTime", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    for (auto _ : state) {
        DWORD read = 0, size = sizeof read;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane\\Tagwright", 0, 0, &key) != ERROR_SUCCESS) {
            state.SkipWithError("RegOpenKeyExW failed");
            break;
        }
        RegQueryValueExW(key, u"ScanTime", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size);
        RegCloseKey(key);
        // Counts as a use of the result, so the compiler cannot drop it as dead.
        benchmark::DoNotOptimize(read);
    }
}
// Prints only the aggregates over the repetitions, not the single runs.
BENCHMARK(BM_SettingsRead)->Unit(benchmark::kMicrosecond)->Repetitions(int(testing_support::FullOrSmoke(5)))->ReportAggregatesOnly(true);

}  // namespace
