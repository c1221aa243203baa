// Shared helpers of the simulated module's tests: an opened, powered reader, and comparing
// recorded call sequences.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/library_calls.h"
#include "device/rfid.h"
#include "device/support.h"
#include <cvapi.h>
#include <skyetek.h>
#include "support/recorded_lines.h"

namespace device_test {

// The library calls recorded since the last clear must be exactly `expected`.
inline void ExpectCalls(const std::vector<std::string>& expected) {
    auto actual = device::LibraryCalls();
    EXPECT_LINES(actual, expected, "library calls");
}

inline const SKYETEK_SERIAL_SETTINGS kSerial = {38400, 8, SKYETEK_ONE_STOP_BIT, SKYETEK_NO_PARITY};

// A module powered and booted, with a device and a reader open; no link time unless asked.
class OpenReader : public testing::Test {
protected:
    void SetUp() override {
        device::rfid::SetLinkModel(false);
        device::rfid::SetBootTime(0);
        device::support::DriveModulePower(true);
        Open();
        device::ClearLibraryCalls();
    }

    void Open() {
        ASSERT_EQ(SkyeTek_CreateDevice(u"COM3:", &device_), SKYETEK_SUCCESS);
        ASSERT_EQ(SkyeTek_SetSerialOptions(device_, &kSerial), SKYETEK_SUCCESS);
        ASSERT_EQ(SkyeTek_CreateReader(device_, &reader_), SKYETEK_SUCCESS);
    }

    // Frees the reader and the device, and with them the port, which only one open may hold.
    void Close() {
        SkyeTek_FreeReader(reader_);
        SkyeTek_FreeDevice(device_);
        reader_ = nullptr;
        device_ = nullptr;
    }

    // The parameter's bytes as read through the library; empty on failure.
    std::vector<uint8_t> Read(DWORD number, SKYETEK_STATUS* status = nullptr) {
        SKYETEK_DATA* data = nullptr;
        SKYETEK_STATUS st = SkyeTek_GetSystemParameter(reader_, number, &data);
        if (status) *status = st;
        std::vector<uint8_t> bytes;
        if (data) bytes.assign(data->bytes, data->bytes + data->size);
        SkyeTek_FreeData(data);
        return bytes;
    }

    SKYETEK_STATUS Write(DWORD number, std::vector<uint8_t> bytes, bool asDefault = false) {
        SKYETEK_DATA* data = SkyeTek_AllocateData(DWORD(bytes.size()));
        for (size_t i = 0; i < bytes.size(); ++i) data->bytes[i] = bytes[i];
        SKYETEK_STATUS st = asDefault ? SkyeTek_SetDefaultSystemParameter(reader_, number, data)
                                      : SkyeTek_SetSystemParameter(reader_, number, data);
        SkyeTek_FreeData(data);
        return st;
    }

    // The identifiers of one read of the field, handing the list back; status in *status.
    std::vector<std::u16string> ReadTags(SKYETEK_STATUS* status = nullptr) {
        SKYETEK_TAG** tags = nullptr;
        USHORT count = 0;
        SKYETEK_STATUS st = SkyeTek_GetTags(reader_, SKYETEK_ANY_TAG, &tags, &count);
        if (status) *status = st;
        std::vector<std::u16string> ids;
        for (USHORT i = 0; tags && i < count; ++i) ids.emplace_back(tags[i]->id);
        if (tags) SkyeTek_FreeTags(reader_, tags, count);
        return ids;
    }

    void PowerCycle() {
        CVSetGPIO(0, CV_GPIO_MODULE_POWER);
        CVSetGPIO(1, CV_GPIO_MODULE_POWER);
    }

    SKYETEK_DEVICE device_ = nullptr;
    SKYETEK_READER reader_ = nullptr;
};

}  // namespace device_test
