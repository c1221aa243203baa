// The GPS intermediate driver: the fix the run's driver set, as a position record.
#include <cstring>

#include <gpsapi.h>
#include "handheld_state.h"

using handheld::State;

namespace {
// Any non-null value names the one device.
HANDLE const kDevice = reinterpret_cast<HANDLE>(ULONG_PTR(0x6950));
}

extern "C" {

HANDLE WINAPI CE_GPSOpenDevice(HANDLE hNewLocationData, HANDLE hDeviceStateChange, const WCHAR* szDeviceName,
                               DWORD dwFlags) {
    (void)hNewLocationData;
    (void)hDeviceStateChange;
    (void)szDeviceName;
    (void)dwFlags;
    // The count lives in the shared section, so opens from every program of the run add up in it.
    handheld::With([](State& s) { return ++s.gps_open; });
    return kDevice;
}

DWORD WINAPI CE_GPSGetPosition(HANDLE hGPSDevice, GPS_POSITION* pGPSPosition, DWORD dwMaximumAge, DWORD dwFlags) {
    (void)dwMaximumAge;
    (void)dwFlags;
    if (hGPSDevice != kDevice) return ERROR_INVALID_HANDLE;
    // The caller must fill in dwVersion and dwSize beforehand. A larger dwSize passes, but only
    // sizeof(GPS_POSITION) bytes are written.
    if (!pGPSPosition || pGPSPosition->dwVersion != GPS_VERSION_1 || pGPSPosition->dwSize < sizeof(GPS_POSITION))
        return ERROR_INVALID_PARAMETER;
    // Kept aside because the memset wipes it; restoring it lets the same record pass the check
    // again on the next call.
    DWORD size = pGPSPosition->dwSize;
    std::memset(pGPSPosition, 0, sizeof(GPS_POSITION));
    pGPSPosition->dwVersion = GPS_VERSION_1;
    pGPSPosition->dwSize = size;
    // Copied under one lock, so both coordinates and their valid flags belong together.
    handheld::With([&](State& s) {
        pGPSPosition->dwValidFields = s.gps_valid;
        pGPSPosition->dblLatitude = s.gps_latitude;
        pGPSPosition->dblLongitude = s.gps_longitude;
        return 0;
    });
    return ERROR_SUCCESS;
}

DWORD WINAPI CE_GPSCloseDevice(HANDLE hGPSDevice) {
    if (hGPSDevice != kDevice) return ERROR_INVALID_HANDLE;
    // Stops at zero, since a surplus close would wrap the DWORD to 0xFFFFFFFF.
    handheld::With([](State& s) { return s.gps_open ? --s.gps_open : 0; });
    return ERROR_SUCCESS;
}

}  // extern "C"
