// The handheld's shared hardware state, the module's power line and its stored defaults.
#include "hardware.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include <windows.h>

#include "hostce/device_dir.h"

namespace device::hw {
namespace {

// Turns the handheld's power line into module power and keeps the module's defaults in a text
// file. After a line change, ApplyPowerLine starts a new epoch and, on power-up, loads each
// parameter from the file or its factory value. ModuleReachable then rejects readers of older
// epochs and waits out the boot time. StoreDefault changes only the file, so a new default takes
// effect at the next power-up.
std::filesystem::path DefaultsPath() { return hostce::DevicePath("rfid-module-defaults"); }

// "number value" per line.
std::map<uint32_t, uint32_t> ReadDefaults() {
    std::map<uint32_t, uint32_t> defaults;
    std::ifstream in(DefaultsPath());
    uint32_t number = 0, value = 0;
    while (in >> number >> value) defaults[number] = value;
    return defaults;
}

}  // namespace

SharedState<Hardware>& State() {
    static SharedState<Hardware> state("handheld");
    return state;
}

NumericParameter* FindNumeric(Hardware& hw, uint32_t number) {
    for (auto& p : hw.numeric)
        if (p.number == number) return &p;
    return nullptr;
}

// With size 1 the mask is 255, so 300 becomes 44. Sizes of 4 and up skip the mask, as shifting a
// 32-bit value by 32 is undefined.
uint32_t Truncate(uint32_t value, uint32_t size) { return size >= 4 ? value : value & ((1u << (8 * size)) - 1); }

void ApplyPowerLine(Hardware& hw) {
    bool high = hw.gpio_level[kModulePowerLine] && hw.gpio_output[kModulePowerLine];
    // An unchanged line must not start a new epoch, which would cut off existing readers.
    if (high == bool(hw.module_powered)) return;
    hw.module_powered = high;
    hw.power_epoch++;
    hw.asleep = 0;
    if (!high) return;
    hw.power_on_tick = GetTickCount();
    // Coming up, the module takes on its stored defaults.
    auto stored = ReadDefaults();
    for (auto& p : hw.numeric) {
        auto it = stored.find(p.number);
        p.value = Truncate(it != stored.end() ? it->second : p.factory, p.size);
    }
}

bool ModuleReachable(const Hardware& hw, uint32_t epoch) {
    // The unsigned difference stays right when the tick count wraps past zero.
    return hw.module_powered && epoch == hw.power_epoch && uint32_t(GetTickCount() - hw.power_on_tick) >= hw.boot_ms;
}

bool LoadStoredDefault(uint32_t number, uint32_t* value) {
    auto stored = ReadDefaults();
    auto it = stored.find(number);
    if (it == stored.end()) return false;
    *value = it->second;
    return true;
}

bool StoreDefault(uint32_t number, uint32_t value) {
    auto stored = ReadDefaults();
    stored[number] = value;
    auto path = DefaultsPath();
    auto temp = path;
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& [n, v] : stored) out << n << ' ' << v << '\n';
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

}  // namespace device::hw
