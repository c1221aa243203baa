// Fuzz target: registry values as the settings store reads them. Values of any type and byte
// count under the settings key, then LoadSettings: a field takes a value of exactly 4 bytes and
// keeps its default otherwise, and ScanTime and ReadPower end within their ranges, also in the
// registry.
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "app/settings.h"
#include "support/fuzz_support.h"

namespace {

constexpr char16_t kKey[] = u"Software\\Corvane\\Tagwright";

// A field of the record (a number or a flag) and its value name.
struct Field {
    const char16_t* name;
    DWORD* number;
    BOOL* flag;

    DWORD Get() const { return number ? *number : DWORD(*flag); }
    void Set(DWORD value) const {
        if (number) *number = value;
        else *flag = BOOL(value);
    }
};

const Field kFields[] = {
    {u"ScanButton", &ScanButton, nullptr},           {u"StartMinimized", nullptr, &StartMinimized},
    {u"KeystrokeDelay", &KeystrokeDelay, nullptr},   {u"PowerDownInSuspend", nullptr, &PowerDownInSuspend},
    {u"BeepOnGood", nullptr, &BeepOnGood},           {u"BeepOnBad", nullptr, &BeepOnBad},
    {u"VisualOnGood", nullptr, &VisualOnGood},       {u"VisualOnBad", nullptr, &VisualOnBad},
    {u"ScanTime", &ScanTime, nullptr},               {u"ReadPower", &ReadPower, nullptr},
    {u"DataFormat", &DataFormat, nullptr},           {u"DataPrefix", &DataPrefix, nullptr},
    {u"DataSuffix1", &DataSuffix1, nullptr},         {u"DataSuffix2", &DataSuffix2, nullptr},
    {u"GPSLatLongPrefix", nullptr, &GPSLatLongPrefix}, {u"DatePrefix", nullptr, &DatePrefix},
    {u"TimePrefix", nullptr, &TimePrefix},           {u"GPSLatLongSuffix1", nullptr, &GPSLatLongSuffix1},
    {u"DateSuffix1", nullptr, &DateSuffix1},         {u"TimeSuffix1", nullptr, &TimeSuffix1},
    {u"GPSLatLongSuffix2", nullptr, &GPSLatLongSuffix2}, {u"DateSuffix2", nullptr, &DateSuffix2},
    {u"TimeSuffix2", nullptr, &TimeSuffix2},
};
constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];

const fuzz::RegistryKey kKeys[] = {{HKEY_LOCAL_MACHINE, kKey}};

DWORD g_defaults[kFieldCount];
// The value names the input may write: every field's, and the installer's "Version".
std::vector<const char16_t*> g_names;

// The 32-bit number of a value of exactly 4 bytes.
bool FourByteValue(const char16_t* name, DWORD* value) {
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (!fuzz::ReadValue(HKEY_LOCAL_MACHINE, kKey, name, &type, &data) || data.size() != 4) return false;
    std::memcpy(value, data.data(), 4);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (size_t i = 0; i < kFieldCount; ++i) {
        g_defaults[i] = kFields[i].Get();
        g_names.push_back(kFields[i].name);
    }
    g_names.push_back(u"Version");
    fuzz::UseTemporaryDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RenewDeviceEvery(10000);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
    fuzz::Input in(data, size);
    fuzz::WriteRegistryValues(in, kKeys, g_names);
    DWORD stored[kFieldCount];
    bool present[kFieldCount];
    for (size_t i = 0; i < kFieldCount; ++i) {
        kFields[i].Set(g_defaults[i]);
        present[i] = FourByteValue(kFields[i].name, &stored[i]);
    }

    LoadSettings();

    for (size_t i = 0; i < kFieldCount; ++i) {
        DWORD field = kFields[i].Get();
        if (kFields[i].number == &ScanTime || kFields[i].number == &ReadPower) continue;
        FUZZ_EXPECT(field == (present[i] ? stored[i] : g_defaults[i]));
    }
    FUZZ_EXPECT(ScanTime >= 5 && ScanTime <= 99);
    FUZZ_EXPECT(ReadPower >= 10 && ReadPower <= 27);
    DWORD value = 0;
    FUZZ_EXPECT(FourByteValue(u"ScanTime", &value) ? value == ScanTime : ScanTime == 10);
    FUZZ_EXPECT(FourByteValue(u"ReadPower", &value) ? value == ReadPower : ReadPower == 21);
    return 0;
}
