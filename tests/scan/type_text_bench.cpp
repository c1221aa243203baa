// Typing speed: events per second that TypeText puts into the device's input stream.
#include <benchmark/benchmark.h>

#include <string>

#include <windows.h>

#include "app/settings.h"
#include "device/input_stream.h"
#include "scan/type_text.h"
#include "support/temp_device.h"

namespace {

// A long record as a scan assembles it: mixed case, digits, punctuation and line ends.
std::u16string LongRecord(size_t length) {
    const std::u16string piece = u"E2003412DC030118Tag#42$ (id) 12:05:33\r\n";
    std::u16string record;
    while (record.size() < length) record += piece;
    record.resize(length);
    return record;
}

void BM_TypeText499Characters(benchmark::State& state) {
    testing_support::TempDevice device;
    KeystrokeDelay = 0;
    const std::u16string record = LongRecord(499);
    size_t events_per_record = 0;
    for (auto _ : state) {
        TypeText(record.c_str(), INT(record.size()));
        state.PauseTiming();
        if (events_per_record == 0) events_per_record = device::ReadInputEvents().size();
        device::ClearInputStream();
        state.ResumeTiming();
    }
    state.counters["events/s"] =
        benchmark::Counter(double(events_per_record) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["events/record"] = double(events_per_record);
}
BENCHMARK(BM_TypeText499Characters)->Unit(benchmark::kMillisecond);

}  // namespace
