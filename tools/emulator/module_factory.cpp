// Writes region parameters as the module's stored defaults.
#include "module_factory.h"

#include <string>

#include <windows.h>

#include "cli.h"
#include "device/rfid.h"
#include "device/support.h"
#include "emulator.h"
#include <skyetek.h>

namespace emulator {

namespace {

struct RegionParameter {
    DWORD number;
    uint32_t value[3];  // regions 1, 2, 3
};
// The frequency plan of each region, as the module must hold it there.
constexpr RegionParameter kRegionParameters[] = {
    {55, {0, 1, 255}},
    {49, {902500000, 865700000, 920000000}},
    {50, {927500000, 867500000, 926000000}},
    {52, {500000, 600000, 500000}},
    {53, {1, 0, 1}},
};

// Device and reader of one programming session; freed in the order the library asks.
struct Session {
    SKYETEK_DEVICE device = nullptr;
    SKYETEK_READER reader = nullptr;
    ~Session() {
        if (reader) SkyeTek_FreeReader(reader);
        if (device) SkyeTek_FreeDevice(device);
        device::support::DriveModulePower(false);
    }
};

void Check(SKYETEK_STATUS status, const std::string& what) {
    if (status != SKYETEK_SUCCESS) throw CommandError("module programming: " + what + " failed (status " + std::to_string(status) + ")");
}

void StoreDefault(SKYETEK_READER reader, DWORD number, uint32_t value) {
    SKYETEK_DATA* current = nullptr;
    Check(SkyeTek_GetSystemParameter(reader, number, &current), "reading parameter " + std::to_string(number));
    // Written in the size the module reports, big-endian.
    for (DWORD i = 0; i < current->size; ++i) current->bytes[i] = BYTE(value >> (8 * (current->size - 1 - i)));
    SKYETEK_STATUS status = SkyeTek_SetDefaultSystemParameter(reader, number, current);
    SkyeTek_FreeData(current);
    Check(status, "storing parameter " + std::to_string(number));
}

}  // namespace

void StoreRegionDefaults(uint32_t region) {
    if (region < 1 || region > 3) throw UsageError("no such region " + std::to_string(region));
    device::rfid::SetLinkModel(false);  // a tool's own calls need not cost link time
    Session s;
    Check(SkyeTek_CreateDevice(TEXT("COM3:"), &s.device), "opening COM3:");
    const SKYETEK_SERIAL_SETTINGS serial{38400, 8, SKYETEK_ONE_STOP_BIT, SKYETEK_NO_PARITY};
    Check(SkyeTek_SetSerialOptions(s.device, &serial), "setting the serial line");
    device::support::DriveModulePower(true);
    // The module answers once it has booted.
    WaitFor([&] { return SkyeTek_CreateReader(s.device, &s.reader) == SKYETEK_SUCCESS; }, std::chrono::seconds(20),
            std::chrono::milliseconds(20));
    if (!s.reader) throw CommandError("module programming: the module did not answer after power-on");
    for (const auto& p : kRegionParameters) StoreDefault(s.reader, p.number, p.value[region - 1]);
}

}  // namespace emulator
