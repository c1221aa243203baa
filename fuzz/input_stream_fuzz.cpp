// Fuzz target: the input stream decoder. Any bytes as the device's input stream file, read back
// as events (a torn last record left out) and replayed on the US layout.
#include <cstdint>
#include <fstream>

#include "device/input_stream.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTemporaryDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream stream(device::InputStreamPath(), std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::vector<device::InputEvent> events = device::ReadInputEvents();
    FUZZ_EXPECT(events.size() == size / 16);  // whole records only
    device::DecodedInput decoded = device::DecodeUsLayout(events);
    FUZZ_EXPECT(decoded.text.size() <= events.size());
    for (const auto& anomaly : decoded.anomalies) {
        FUZZ_EXPECT(anomaly.event < events.size());
        FUZZ_EXPECT(events[anomaly.event].vk == anomaly.vk);
        device::Describe(anomaly);
    }
    for (const auto& event : events) device::Describe(event);
    return 0;
}
