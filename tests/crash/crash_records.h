// What the crash child writes and the crash-safety tests check: records that tell by their own
// content whether they are whole, and where each belongs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crash_test {

// Registry: writer w's record i goes to the value "V<i % kValues>" of the key
// "Software\CrashSafety\W<w>\K<i % kKeys>" (HKLM): REG_BINARY, the writer and i (4 bytes each,
// little-endian), then a payload whose length and bytes follow from both.
constexpr uint32_t kKeys = 4;
constexpr uint32_t kValues = 16;
constexpr char16_t kRegistryRoot[] = u"Software\\CrashSafety";

inline std::u16string Ascii16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

inline std::u16string WriterKey(uint32_t writer) { return kRegistryRoot + Ascii16("\\W" + std::to_string(writer)); }
inline std::u16string RecordKey(uint32_t writer, uint32_t i) {
    return WriterKey(writer) + Ascii16("\\K" + std::to_string(i % kKeys));
}
inline std::u16string RecordName(uint32_t i) { return Ascii16("V" + std::to_string(i % kValues)); }

inline std::vector<uint8_t> Record(uint32_t writer, uint32_t i) {
    std::vector<uint8_t> data;
    for (uint32_t word : {writer, i})
        for (int shift = 0; shift < 32; shift += 8) data.push_back(uint8_t(word >> shift));
    size_t payload = (i * 397u + writer * 31u) % 3000u;
    for (size_t j = 0; j < payload; ++j) data.push_back(uint8_t(i * 131u + j * 7u + writer));
    return data;
}

// A scratch tree the registry writer deletes and makes again (subkeys with values), so that
// kills also meet key deletion and creation.
inline std::u16string ScratchKey(uint32_t writer) { return WriterKey(writer) + u"\\Scratch"; }
constexpr uint32_t kScratchDepth = 3;

// Input stream: writer w's event i has the scan code w, the extra information i, the virtual
// key 1 + i % 254, and every other event is a key up.
inline uint8_t EventKey(uint32_t i) { return uint8_t(1 + i % 254); }

// Kernel: the names the kernel writer creates and opens, shared by all writers.
constexpr uint32_t kEventNames = 8;
constexpr uint32_t kQueueNames = 4;
inline std::u16string EventName(uint32_t i) { return Ascii16("CrashEvent" + std::to_string(i % kEventNames)); }
inline std::u16string QueueName(uint32_t i) { return Ascii16("CrashQueue" + std::to_string(i % kQueueNames)); }

}  // namespace crash_test
