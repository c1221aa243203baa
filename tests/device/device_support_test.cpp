// The device support library and the flash-argument query on the simulated handheld.
#include <pkfuncs.h>

#include "hostce/faults.h"
#include "rfid_fixture.h"

namespace {

using device_test::ExpectCalls;

TEST(DeviceSupport, PodRegisterIsReadAtItsAddressOnly) {
    // The first two bytes select what to read and the third receives the answer, so the call needs
    // all three.
    BYTE buffer[3] = {0x20, 0x00, 0x00};
    EXPECT_EQ(CVGetI2CRegister(buffer, 3), 0u);
    EXPECT_EQ(buffer[2], 0x6D) << "a pod of revision 3.1 by default";

    device::support::SetPodRegister(0x80);
    // Cleared so that the 0x80 below must come from the second call and not from the first one's
    // answer.
    buffer[2] = 0;
    EXPECT_EQ(CVGetI2CRegister(buffer, 3), 0u);
    EXPECT_EQ(buffer[2], 0x80);

    // A different first byte is refused. The 0xAA preset shows that a refused call leaves the
    // answer byte alone.
    BYTE elsewhere[3] = {0x21, 0x00, 0xAA};
    EXPECT_NE(CVGetI2CRegister(elsewhere, 3), 0u);
    EXPECT_EQ(elsewhere[2], 0xAA);
    // The right address, but with a length of 2 there is no room for the answer.
    EXPECT_NE(CVGetI2CRegister(buffer, 2), 0u);

    // The armed code, 5, becomes the call's own result, and the answer byte keeps its preset 0x11.
    hostce::InjectFault("CVGetI2CRegister", 5);
    buffer[2] = 0x11;
    EXPECT_EQ(CVGetI2CRegister(buffer, 3), 5u);
    EXPECT_EQ(buffer[2], 0x11);
    // The log shows each buffer as it was passed in: the first entry ends in 00 although the call
    // answered 6D. Refused and failed calls are logged too.
    ExpectCalls({"CVGetI2CRegister([20 00 00], 3)", "CVGetI2CRegister([20 00 00], 3)",
                 "CVGetI2CRegister([21 00 AA], 3)", "CVGetI2CRegister([20 00], 2)",
                 "CVGetI2CRegister([20 00 11], 3)"});
}

TEST(DeviceSupport, PowerLineAndLedFollowTheirCalls) {
    // Preset to a value the line never has, so the 0 below must have been written by the call.
    DWORD level = 7;
    EXPECT_EQ(CVGetGPIO(&level, CV_GPIO_MODULE_POWER), 0u);
    EXPECT_EQ(level, 0u) << "low from the start";
    CVSetGPIO(1, CV_GPIO_MODULE_POWER);
    CVSetGPIODirection(CV_GPIO_OUTPUT, CV_GPIO_MODULE_POWER);
    EXPECT_EQ(CVGetGPIO(&level, CV_GPIO_MODULE_POWER), 0u);
    EXPECT_EQ(level, 1u);
    EXPECT_NE(CVGetGPIO(&level, 8), 0u) << "no such line";
    EXPECT_NE(CVGetGPIO(nullptr, CV_GPIO_MODULE_POWER), 0u);
    EXPECT_EQ(device::support::Gpio(1).level, 1u);
    EXPECT_EQ(device::support::Gpio(1).output, 1u);
    EXPECT_TRUE(device::rfid::Powered());
    // Dropping the level is enough to cut the power; the line stays set as an output.
    CVSetGPIO(0, CV_GPIO_MODULE_POWER);
    EXPECT_FALSE(device::rfid::Powered());

    CVSetGPIO(1, 2);  // another line leaves the module alone
    EXPECT_FALSE(device::rfid::Powered());

    CVSetLEDStatusEx(CV_LED_RFID_ACTIVE, CV_LED_RFID);
    EXPECT_EQ(device::support::LedStatus(CV_LED_RFID), 4u);
    CVSetLEDStatusEx(CV_LED_OFF, CV_LED_RFID);
    EXPECT_EQ(device::support::LedStatus(CV_LED_RFID), 0u);
    ExpectCalls({"CVGetGPIO(1)", "CVSetGPIO(1, 1)", "CVSetGPIODirection(1, 1)", "CVGetGPIO(1)", "CVGetGPIO(8)",
                 "CVGetGPIO(1)", "CVSetGPIO(0, 1)", "CVSetGPIO(1, 2)", "CVSetLEDStatusEx(4, 4)",
                 "CVSetLEDStatusEx(0, 4)"});
}

TEST(FlashArgs, RegionQuery) {
    EXPECT_EQ(IOCTL_QUERY_FLASH_ARGS, 0x01013FA4u);
    // stored region, key, armed fault; result, byte returned (the output is preset to 0) and
    // last error (the sentinel stays on success)
    const DWORD kSentinel = 0xDEADBEEF;
    const struct {
        // An empty optional means that no region is stored, which the query reports as
        // ERROR_FILE_NOT_FOUND.
        std::optional<uint8_t> stored;
        BYTE key;
        bool fault;
        BOOL result;
        BYTE byte;
        DWORD error;
    } rows[] = {
        {1, 'r', false, TRUE, 1, kSentinel},
        {3, 'r', false, TRUE, 3, kSentinel},
        {7, 'r', false, TRUE, 7, kSentinel},
        {2, 'x', false, FALSE, 0, ERROR_INVALID_PARAMETER},
        {std::nullopt, 'r', false, FALSE, 0, ERROR_FILE_NOT_FOUND},
        {2, 'r', true, FALSE, 0, ERROR_GEN_FAILURE},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        device::support::SetFlashRegion(row.stored);
        if (row.fault) hostce::InjectFault("KernelIoControl");
        // None of the rows stores region 0, so an output still at 0 means that the call wrote
        // nothing.
        BYTE key = row.key, out = 0;
        DWORD returned = 0;
        // Set right before the call, so that any other last error afterwards comes from the query.
        SetLastError(kSentinel);
        EXPECT_EQ(KernelIoControl(IOCTL_QUERY_FLASH_ARGS, &key, 1, &out, 1, &returned), row.result) << "row " << i;
        EXPECT_EQ(out, row.byte) << "row " << i;
        EXPECT_EQ(GetLastError(), row.error) << "row " << i;
    }
    BYTE key = 'r', out = 0;
    EXPECT_FALSE(KernelIoControl(0x01010000, &key, 1, &out, 1, nullptr)) << "other controls are not implemented";
}

}  // namespace
