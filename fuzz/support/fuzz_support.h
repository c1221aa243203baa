// What the fuzz targets share: a private simulated device per fuzzing process, a reader of the
// fuzzer's bytes, and registry values written from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include <windows.h>

namespace fuzz {

// Reads the fuzzer's bytes front to back; past the end every read gives zeros or nothing, so a
// target reads what it needs without checking sizes.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ == size_; }
    uint8_t Byte();
    uint16_t U16();  // little-endian
    // `count` bytes, fewer where the input ends.
    std::vector<uint8_t> Bytes(size_t count);

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Points TAGWRIGHT_DEVICE at a new temporary device directory for the rest of the process
// (removed at a normal exit) and resets the host state; called once, from the target's
// LLVMFuzzerInitialize. `setup` prepares the device and is run again by RenewDevice.
void UseTemporaryDevice(void (*setup)() = nullptr);

// Called at the start of each input: every `period` inputs the host state is reset and the
// device directory emptied, then `setup` runs again, since the host's records of calls, boxes
// and debug lines and the device's logs grow with every input.
void RenewDeviceEvery(unsigned period);

struct RegistryKey {
    HKEY root;
    const char16_t* path;
};

// Writes registry values from the input until it ends. A record is: a key (one byte, modulo
// `keys`), a value name (one byte, modulo `names`), a type (one byte; 0xFF deletes the value
// instead), a byte count (two bytes) and the data (fewer bytes where the input ends).
void WriteRegistryValues(Input& in, std::span<const RegistryKey> keys, std::span<const char16_t* const> names);

// The value's bytes, or false when it cannot be read.
bool ReadValue(HKEY root, const char16_t* path, const char16_t* name, DWORD* type, std::vector<uint8_t>* data);

// Ends the process with a message naming the broken expectation: a finding, as a crash is.
[[noreturn]] void Fail(const char* what);

}  // namespace fuzz

#define FUZZ_EXPECT(condition) \
    do {                       \
        if (!(condition)) ::fuzz::Fail(#condition); \
    } while (0)
