// The fuzz targets' device, input reader and registry writer.
#include "support/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "hostce/device_dir.h"

namespace fuzz {
namespace {

std::filesystem::path g_device;
void (*g_setup)() = nullptr;

// Runs at exit, where an escaping exception would end the process, so errors go to ec and are
// ignored.
void RemoveDevice() {
    std::error_code ec;
    std::filesystem::remove_all(g_device, ec);
}

// The host state reset (for a device directory that changed, or was emptied) and the
// target's set-up run.
void PrepareDevice() {
    hostce::ResetHostState();
    if (g_setup) g_setup();
}

}  // namespace

uint8_t Input::Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

// The low byte is read in a statement of its own because the operands of | have no fixed order.
// Bytes 34 12 give 0x1234; a lone last byte 34 gives 0x0034.
uint16_t Input::U16() {
    uint16_t low = Byte();
    return uint16_t(low | Byte() << 8);
}

std::vector<uint8_t> Input::Bytes(size_t count) {
    // pos_ never passes size_, so the subtraction cannot wrap: a count of 65535 with 3 bytes left
    // gives 3.
    size_t n = count < size_ - pos_ ? count : size_ - pos_;
    std::vector<uint8_t> bytes(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return bytes;
}

void UseTemporaryDevice(void (*setup)()) {
    // In memory where there is a shared memory file system: the registry's syncs cost nothing.
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                                : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tagwright-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real directory name afterwards.
    if (!mkdtemp(pattern.data())) Fail("mkdtemp of the fuzz device");
    g_device = pattern;
    g_setup = setup;
    // Set before PrepareDevice, so that the reset and the set-up run with the new directory named.
    setenv("TAGWRIGHT_DEVICE", g_device.c_str(), 1);
    std::atexit(RemoveDevice);
    PrepareDevice();
}

void RenewDeviceEvery(unsigned period) {
    static unsigned inputs = 0;
    // The count goes up first, so a period of 10000 renews before the 10000th input, not the
    // first. The period must not be 0.
    if (++inputs % period != 0) return;
    hostce::ResetHostState();  // closes what the host holds open there
    std::error_code ec;
    // Only the contents go; the directory stays, as TAGWRIGHT_DEVICE still names it.
    for (const auto& entry : std::filesystem::directory_iterator(g_device, ec))
        std::filesystem::remove_all(entry.path(), ec);
    PrepareDevice();
}

void WriteRegistryValues(Input& in, std::span<const RegistryKey> keys, std::span<const char16_t* const> names) {
    // Ends because each record takes at least one byte; keys and names must not be empty. Bytes 01
    // 02 04 03 00 and three more write those three to names[2] under keys[1] with type 4.
    while (!in.empty()) {
        const RegistryKey& key = keys[in.Byte() % keys.size()];
        const char16_t* name = names[in.Byte() % names.size()];
        uint8_t type = in.Byte();
        std::vector<uint8_t> data = in.Bytes(in.U16());
        HKEY opened = nullptr;
        if (RegCreateKeyExW(key.root, key.path, 0, nullptr, 0, 0, nullptr, &opened, nullptr) != ERROR_SUCCESS)
            Fail("RegCreateKeyExW of a fuzzed value's key");
        // The result is ignored, as the value may not exist.
        if (type == 0xFF) RegDeleteValueW(opened, name);
        else if (RegSetValueExW(opened, name, 0, type, data.data(), DWORD(data.size())) != ERROR_SUCCESS)
            Fail("RegSetValueExW of a fuzzed value");
        RegCloseKey(opened);
    }
}

bool ReadValue(HKEY root, const char16_t* path, const char16_t* name, DWORD* type, std::vector<uint8_t>* data) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, 0, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    // The first query gets the size only, the second fills the buffer. On failure type and data
    // may already have changed.
    LONG rc = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
        data->resize(size);
        rc = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz: expectation broken: %s\n", what);
    std::fflush(stderr);
    // abort skips the atexit handlers, so the device directory stays behind after a finding.
    std::abort();
}

}  // namespace fuzz
