// The serial link model's cost: one tag read and one wake, against the floor that their
// bytes set at 38400 baud, 8N1 (10 bits a byte). The goal is within 1.1x of that floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/prctl.h>

#include "device/rfid.h"
#include "device/support.h"
#include <skyetek.h>
#include "support/temp_device.h"

namespace {

using Clock = std::chrono::steady_clock;

struct OpenModule {
    testing_support::TempDevice dir;
    SKYETEK_DEVICE device = nullptr;
    SKYETEK_READER reader = nullptr;

    OpenModule() {
        // The link's waits are a few milliseconds: keep the kernel from batching their wake-ups.
        prctl(PR_SET_TIMERSLACK, 1UL);
        const SKYETEK_SERIAL_SETTINGS serial = {38400, 8, SKYETEK_ONE_STOP_BIT, SKYETEK_NO_PARITY};
        device::rfid::SetBootTime(0);
        device::support::DriveModulePower(true);
        SkyeTek_CreateDevice(u"COM3:", &device);
        SkyeTek_SetSerialOptions(device, &serial);
        SkyeTek_CreateReader(device, &reader);
    }
};

// Reports the floor set by the timed calls' bytes and how far above it they ran.
void ReportAgainstFloor(benchmark::State& state, uint64_t bytes, Clock::duration spent) {
    double floor_ms = double(bytes) * device::rfid::kBitsPerByte * 1000.0 / device::rfid::kBaud / state.iterations();
    double spent_ms = std::chrono::duration<double, std::milli>(spent).count() / state.iterations();
    state.counters["floor_ms"] = floor_ms;
    state.counters["link_bytes"] = double(bytes) / state.iterations();
    state.counters["x_floor"] = spent_ms / floor_ms;
}

// SkyeTek_GetTags seeing one 24-character tag, and handing the list back.
void BM_GetTagsRoundTrip(benchmark::State& state) {
    OpenModule module;
    device::rfid::PlaceTag(u"E2003412DC03011812345678");
    uint64_t bytes0 = device::rfid::Link().bytes;
    auto start = Clock::now();
    for (auto _ : state) {
        SKYETEK_TAG** tags = nullptr;
        USHORT count = 0;
        SkyeTek_GetTags(module.reader, SKYETEK_ANY_TAG, &tags, &count);
        SkyeTek_FreeTags(module.reader, tags, count);
    }
    ReportAgainstFloor(state, device::rfid::Link().bytes - bytes0, Clock::now() - start);
}
BENCHMARK(BM_GetTagsRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// A wake of a sleeping module and the check that it is awake (parameter 12 reads 0): what
// the reader connection does past its 300 ms guard. Putting it to sleep is not timed.
void BM_WakeAndCheck(benchmark::State& state) {
    OpenModule module;
    SKYETEK_DATA* sleep = SkyeTek_AllocateData(1);
    sleep->bytes[0] = 1;
    uint64_t bytes = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        state.PauseTiming();
        SkyeTek_SetSystemParameter(module.reader, SKYETEK_PARAM_SLEEP, sleep);
        uint64_t before = device::rfid::Link().bytes;
        auto start = Clock::now();
        state.ResumeTiming();
        SkyeTek_WakeReader(module.device, &module.reader);
        SKYETEK_DATA* awake = nullptr;
        SkyeTek_GetSystemParameter(module.reader, SKYETEK_PARAM_SLEEP, &awake);
        SkyeTek_FreeData(awake);
        state.PauseTiming();
        spent += Clock::now() - start;
        bytes += device::rfid::Link().bytes - before;
        state.ResumeTiming();
    }
    SkyeTek_FreeData(sleep);
    ReportAgainstFloor(state, bytes, spent);
}
BENCHMARK(BM_WakeAndCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
