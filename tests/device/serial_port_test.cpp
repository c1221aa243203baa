// "COM3:": there only while its driver is up, and open to one device of one process at a time.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

#include <windows.h>

#include "device/boot.h"
#include <skyetek.h>
#include "support/registry_values.h"

namespace {

using testing_support::PutDword;

// device_child open-port [keep]: the status its open got.
int OpenInChild(bool keep) {
    std::string command = std::string(DEVICE_CHILD) + " open-port" + (keep ? " keep" : "");
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[16] = {};
    if (!pipe || !fgets(buffer, sizeof buffer, pipe.get())) return -1;
    return std::atoi(buffer);
}

TEST(SerialPort, OneOpenAtATimeInAnyProcessUntilItsDeviceIsFreedOrItsProcessEnds) {
    SKYETEK_DEVICE first = nullptr, second = nullptr;
    ASSERT_EQ(SkyeTek_CreateDevice(u"COM3:", &first), SKYETEK_SUCCESS);
    EXPECT_EQ(SkyeTek_CreateDevice(u"com3:", &second), SKYETEK_PORT_ERROR) << "a second open in this process";
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(OpenInChild(false), SKYETEK_PORT_ERROR) << "an open in another process";

    SkyeTek_FreeDevice(first);
    EXPECT_EQ(OpenInChild(true), SKYETEK_SUCCESS) << "after the free";
    // The child ended holding the port: its end gave it back.
    ASSERT_EQ(SkyeTek_CreateDevice(u"COM3:", &second), SKYETEK_SUCCESS);
    SkyeTek_FreeDevice(second);
}

TEST(SerialPort, ExistsFromABootWithTheDriversSwitchOnUntilTheNextBoot) {
    constexpr auto kKey = u"Drivers\\BuiltIn\\Serial3";
    // Each row: "Enable" as the boot finds it (REG_DWORD unless raw), whether "COM3:" exists.
    const struct {
        const char* what;
        bool present;
        uint32_t value;
        bool up;
    } rows[] = {
        {"absent", false, 0, false}, {"0", true, 0, false}, {"1", true, 1, true}, {"3", true, 3, true},
    };
    for (const auto& row : rows) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
        RegDeleteValueW(key, u"Enable");
        RegCloseKey(key);
        if (row.present) {
            ASSERT_EQ(PutDword(HKEY_LOCAL_MACHINE, kKey, u"Enable", row.value), ERROR_SUCCESS);
        }
        EXPECT_EQ(device::boot::Boot().serial_driver_up, row.up) << row.what;
        EXPECT_EQ(device::boot::SerialDriverUp(), row.up) << row.what;
        SKYETEK_DEVICE dev = nullptr;
        EXPECT_EQ(SkyeTek_CreateDevice(u"COM3:", &dev), row.up ? SKYETEK_SUCCESS : SKYETEK_PORT_ERROR) << row.what;
        SkyeTek_FreeDevice(dev);

        // A change of the switch waits for the next boot.
        ASSERT_EQ(PutDword(HKEY_LOCAL_MACHINE, kKey, u"Enable", row.up ? 0 : 1), ERROR_SUCCESS);
        EXPECT_EQ(device::boot::SerialDriverUp(), row.up) << row.what;
    }
    // A value of another type is no switch.
    ASSERT_EQ(testing_support::PutValue(HKEY_LOCAL_MACHINE, kKey, u"Enable", REG_SZ, testing_support::WideBytes(u"1")),
              ERROR_SUCCESS);
    EXPECT_FALSE(device::boot::Boot().serial_driver_up);
}

}  // namespace
