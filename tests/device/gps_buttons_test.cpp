// The GPS receiver behind the GPS intermediate driver, and the button register behind the
// driver kit's mapping: what device code reads, failures, and sharing across processes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>
#include <ceddk.h>
#include <gpsapi.h>

#include "device/buttons.h"
#include "device/gps.h"
#include "hostce/device_dir.h"
#include "support/in_child.h"
#include "hostce/faults.h"

namespace {

using testing_support::InChild;

// The caller has to fill in the version and size before GPSGetPosition accepts the record. All
// other fields start at zero, so a valid bit seen later was set by the call.
GPS_POSITION FreshPosition() {
    GPS_POSITION position = {};
    position.dwVersion = GPS_VERSION_1;
    position.dwSize = sizeof(position);
    return position;
}

TEST(GpsReceiver, ReportsTheFixWithItsValidBits) {
    // One handle serves all the rows, so each change of the fix must show through a device that is
    // already open.
    HANDLE gps = GPSOpenDevice(NULL, NULL, NULL, 0);
    ASSERT_NE(gps, nullptr);
    // Each row: the fix set (valid bits 0: none), and what the record then holds.
    const struct {
        const char* name;
        bool fix;
        double latitude, longitude;
        DWORD valid;
        double expectLatitude, expectLongitude;
    } rows[] = {
        {"no fix", false, 0, 0, 0, 0, 0},
        {"full fix", true, 45.5, -122.25, GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE, 45.5, -122.25},
        {"latitude only", true, 45.5, -122.25, GPS_VALID_LATITUDE, 45.5, 0},
        {"with the time bit", true, -1.5, 2.5, GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE, -1.5, 2.5},
    };
    for (const auto& row : rows) {
        if (row.fix) device::gps::SetFix({row.latitude, row.longitude, row.valid});
        else device::gps::ClearFix();
        GPS_POSITION position = FreshPosition();
        position.dblLatitude = 99;  // stale data must not survive
        // Having no fix is not an error: the call succeeds and the valid bits alone tell the
        // reader that there is no position.
        EXPECT_EQ(GPSGetPosition(gps, &position, 2000, 0), DWORD(ERROR_SUCCESS)) << row.name;
        EXPECT_EQ(position.dwValidFields, row.valid) << row.name;
        EXPECT_EQ(position.dblLatitude, row.expectLatitude) << row.name;
        // In the "latitude only" row the fix is set with longitude -122.25, but the record must
        // hold 0, because a coordinate whose valid bit is missing is not handed out.
        EXPECT_EQ(position.dblLongitude, row.expectLongitude) << row.name;
        EXPECT_EQ(position.dwSize, sizeof(GPS_POSITION)) << row.name;
    }
    EXPECT_EQ(GPSCloseDevice(gps), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(device::gps::OpenGpsHandles(), 0);
}

TEST(GpsReceiver, RefusesBadCallsAndInjectedFaults) {
    // With a full fix in place a successful call would set valid bits, so the zero checked in each
    // row below proves that the record was not filled.
    device::gps::SetFix({1, 2, GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE});
    HANDLE gps = GPSOpenDevice(NULL, NULL, NULL, 0);
    GPS_POSITION wrongVersion = FreshPosition();
    wrongVersion.dwVersion = 2;
    GPS_POSITION tooSmall = FreshPosition();
    // Only the declared size is reduced; the record itself keeps its full size.
    tooSmall.dwSize = 344;
    // Each row: the call's handle and record, an armed fault, and the result expected; the
    // record must then be left as it was.
    const struct {
        const char* name;
        HANDLE handle;
        GPS_POSITION record;
        const char* fault;
        DWORD result;
    } rows[] = {
        {"wrong version", gps, wrongVersion, nullptr, ERROR_INVALID_PARAMETER},
        {"record too small", gps, tooSmall, nullptr, ERROR_INVALID_PARAMETER},
        {"unknown handle", reinterpret_cast<HANDLE>(uintptr_t(0x1234)), FreshPosition(), nullptr, ERROR_INVALID_HANDLE},
        {"injected failure", gps, FreshPosition(), "GPSGetPosition", ERROR_INVALID_PARAMETER},
    };
    for (const auto& row : rows) {
        // Armed just before the call it is meant for. Without a code of its own, the fault gives
        // this function's default error, ERROR_INVALID_PARAMETER, while GPSOpenDevice further down
        // gives ERROR_NOT_ENOUGH_MEMORY.
        if (row.fault) hostce::InjectFault(row.fault);
        // The table is const and the call may write to its record, so each row works on a copy.
        GPS_POSITION record = row.record;
        EXPECT_EQ(GPSGetPosition(row.handle, &record, 2000, 0), row.result) << row.name;
        EXPECT_EQ(record.dwValidFields, 0u) << row.name;
    }
    // The refused calls must leave the handle usable, so the first close still succeeds.
    EXPECT_EQ(GPSCloseDevice(gps), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(GPSCloseDevice(gps), DWORD(ERROR_INVALID_HANDLE)) << "closed twice";
    GPS_POSITION afterClose = FreshPosition();
    EXPECT_EQ(GPSGetPosition(gps, &afterClose, 2000, 0), DWORD(ERROR_INVALID_HANDLE));

    hostce::InjectFault("GPSOpenDevice");
    // A marker value, so the error read below must have been set by the failing open.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GPSOpenDevice(NULL, NULL, NULL, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    // Neither the second close nor the failed open may disturb the count of open handles.
    EXPECT_EQ(device::gps::OpenGpsHandles(), 0);
}

TEST(GpsReceiver, AFixSetInAnotherProcessIsSeenHere) {
    HANDLE gps = GPSOpenDevice(NULL, NULL, NULL, 0);
    // The handle was opened before the child sets the fix, so the position has to be looked up at
    // each call. The child's own memory is gone when it ends; only state shared through the device
    // can carry the fix over.
    ASSERT_EQ(InChild([] { device::gps::SetFix({10.25, -20.5, GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE}); }), 0);
    GPS_POSITION position = FreshPosition();
    ASSERT_EQ(GPSGetPosition(gps, &position, 2000, 0), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(position.dblLatitude, 10.25);
    EXPECT_EQ(position.dblLongitude, -20.5);
    GPSCloseDevice(gps);
}

// Which processes hold the GPS device open is known device-wide; a process that ended holds
// nothing, and clearing the fix leaves the holders alone.
TEST(GpsReceiver, TheProcessesHoldingItOpenAreKnownToEveryProcess) {
    using device::gps::Holders;
    EXPECT_TRUE(Holders().empty());
    // Two handles in one process make a single holder with a count of 2, not two holders.
    HANDLE first = GPSOpenDevice(NULL, NULL, NULL, 0);
    HANDLE second = GPSOpenDevice(NULL, NULL, NULL, 0);
    device::gps::ClearFix();
    ASSERT_EQ(Holders().size(), 1u);
    EXPECT_EQ(Holders()[0].pid, getpid());
    EXPECT_EQ(Holders()[0].handles, 2);
    // The child ends with its handle open, and sees this process's holding meanwhile.
    EXPECT_EQ(InChild([] {
                  GPSOpenDevice(NULL, NULL, NULL, 0);
                  // Expected are the parent and the child itself. A failed check inside the child
                  // would not reach the parent's test result, so it is passed on as exit code 3,
                  // which the comparison with 0 then reports.
                  if (Holders().size() != 2) _exit(3);
              }),
              0);
    EXPECT_EQ(Holders().size(), 1u) << "an ended process holds nothing";
    GPSCloseDevice(first);
    // Closing one of two handles lowers the count but keeps the process listed; it disappears only
    // with the last close.
    EXPECT_EQ(Holders()[0].handles, 1);
    GPSCloseDevice(second);
    EXPECT_TRUE(Holders().empty());
}

PHYSICAL_ADDRESS Address(LONGLONG value) {
    PHYSICAL_ADDRESS address;
    // QuadPart sets the whole 64-bit address, which lets a row below put a bit in the high half.
    address.QuadPart = value;
    return address;
}

TEST(ButtonRegister, MapsOnlyTheRegisterAndFailsOnInjection) {
    // Each row: the address, the byte count, an armed fault, and whether a mapping comes back.
    const struct {
        const char* name;
        LONGLONG address;
        ULONG bytes;
        const char* fault;
        bool mapped;
    } rows[] = {
        {"the register", 0x804210EC, 4, nullptr, true},
        {"its first byte", 0x804210EC, 1, nullptr, true},
        {"past the register", 0x804210EC, 8, nullptr, false},
        {"no bytes", 0x804210EC, 0, nullptr, false},
        {"the next word", 0x804210F0, 4, nullptr, false},
        {"high part set", 0x1804210EC, 4, nullptr, false},
        {"injected failure", 0x804210EC, 4, "MmMapIoSpace", false},
    };
    // A mapping is given only at the register's exact address, for 1 to 4 bytes. 0x804210F0 is the
    // address 4 bytes on, and 0x1804210EC has the same low 32 bits as the register, so a
    // comparison of the low half alone would wrongly accept it.
    for (const auto& row : rows) {
        if (row.fault) hostce::InjectFault(row.fault);
        PVOID mapped = MmMapIoSpace(Address(row.address), row.bytes, FALSE);
        EXPECT_EQ(mapped != nullptr, row.mapped) << row.name;
        // A refused request must not be counted as a mapping, and after the unmap the count is
        // back at 0 for the next row.
        EXPECT_EQ(device::buttons::MappedButtonRegisters(), row.mapped ? 1 : 0) << row.name;
        if (mapped) MmUnmapIoSpace(mapped, row.bytes);
        EXPECT_EQ(device::buttons::MappedButtonRegisters(), 0) << row.name;
    }
}

TEST(ButtonRegister, AMappedPointerSeesPressesOfEveryProcess) {
    // The value changes through other processes without a write in this code, so volatile is
    // needed to make the compiler read memory again at each check. The pointer is mapped once,
    // before all the presses.
    auto* reg = static_cast<volatile DWORD*>(MmMapIoSpace(Address(0x804210EC), 4, FALSE));
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(*reg, device::buttons::kNoButtonHeld) << "a new device has no button held";
    device::buttons::HoldButton(2);
    EXPECT_EQ(*reg, 2u);
    // Button 0 is a real button and reads as 0, so kNoButtonHeld has to be some other value.
    ASSERT_EQ(InChild([] { device::buttons::HoldButton(0); }), 0);
    EXPECT_EQ(*reg, 0u);
    ASSERT_EQ(InChild([] { device::buttons::ReleaseButton(); }), 0);
    EXPECT_EQ(*reg, device::buttons::kNoButtonHeld);
    // The direct query must agree with what the mapped pointer shows.
    EXPECT_EQ(device::buttons::ButtonRegister(), device::buttons::kNoButtonHeld);
    // The cast removes only volatile, which the unmap call's plain pointer parameter does not
    // accept.
    MmUnmapIoSpace(const_cast<DWORD*>(reg), 4);
}

}  // namespace
