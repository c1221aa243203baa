// The simulated GPS receiver and the GPS intermediate driver calls over it.
#include <windows.h>
#include <gpsapi.h>

#include <cstring>
#include <mutex>
#include <set>

#include "device/gps.h"
#include "device/shared_state.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"

namespace device::gps {
namespace {

struct Receiver {
    uint32_t has_fix = 0;
    uint32_t valid = 0;
    double latitude = 0;
    double longitude = 0;
};

SharedState<Receiver>& State() {
    static SharedState<Receiver> state{"gps"};
    return state;
}

// Handles are small numbers of this process, never reused within one device directory.
struct Handles {
    std::mutex mutex;
    std::set<uintptr_t> open;
    uintptr_t next = 0x6950;
};

Handles& OpenHandles() {
    static Handles* handles = [] {
        auto* h = new Handles;
        hostce::RegisterHostReset("gps-handles", [h] {
            std::lock_guard<std::mutex> lock(h->mutex);
            h->open.clear();
        });
        return h;
    }();
    return *handles;
}

bool IsOpen(HANDLE handle) {
    auto& h = OpenHandles();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.open.count(reinterpret_cast<uintptr_t>(handle)) != 0;
}

}  // namespace

void SetFix(const Fix& fix) {
    State().With([&](Receiver& r) {
        r.has_fix = 1;
        r.valid = fix.valid;
        r.latitude = fix.latitude;
        r.longitude = fix.longitude;
    });
}

void ClearFix() {
    State().With([](Receiver& r) { r = Receiver{}; });
}

std::optional<Fix> CurrentFix() {
    Receiver r = State().Read();
    if (!r.has_fix) return std::nullopt;
    return Fix{r.latitude, r.longitude, r.valid};
}

int OpenGpsHandles() {
    auto& h = OpenHandles();
    std::lock_guard<std::mutex> lock(h.mutex);
    return int(h.open.size());
}

}  // namespace device::gps

using namespace device::gps;

HANDLE WINAPI GPSOpenDevice(HANDLE, HANDLE, const WCHAR*, DWORD) {
    uint32_t error = 0;
    if (hostce::ShouldFail("GPSOpenDevice", &error)) {
        SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    auto& h = OpenHandles();
    std::lock_guard<std::mutex> lock(h.mutex);
    uintptr_t handle = h.next++;
    h.open.insert(handle);
    return reinterpret_cast<HANDLE>(handle);
}

DWORD WINAPI GPSGetPosition(HANDLE hGPSDevice, GPS_POSITION* pGPSPosition, DWORD, DWORD) {
    uint32_t error = 0;
    if (hostce::ShouldFail("GPSGetPosition", &error)) return error ? error : ERROR_INVALID_PARAMETER;
    if (!IsOpen(hGPSDevice)) return ERROR_INVALID_HANDLE;
    if (!pGPSPosition || pGPSPosition->dwVersion != GPS_VERSION_1 || pGPSPosition->dwSize < sizeof(GPS_POSITION))
        return ERROR_INVALID_PARAMETER;
    std::optional<Fix> fix = CurrentFix();
    DWORD version = pGPSPosition->dwVersion, size = pGPSPosition->dwSize;
    std::memset(pGPSPosition, 0, sizeof(GPS_POSITION));
    pGPSPosition->dwVersion = version;
    pGPSPosition->dwSize = size;
    if (fix) {
        pGPSPosition->dwValidFields = fix->valid;
        if (fix->valid & GPS_VALID_LATITUDE) pGPSPosition->dblLatitude = fix->latitude;
        if (fix->valid & GPS_VALID_LONGITUDE) pGPSPosition->dblLongitude = fix->longitude;
    }
    return ERROR_SUCCESS;
}

DWORD WINAPI GPSCloseDevice(HANDLE hGPSDevice) {
    uint32_t error = 0;
    if (hostce::ShouldFail("GPSCloseDevice", &error)) return error ? error : ERROR_INVALID_HANDLE;
    auto& h = OpenHandles();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.open.erase(reinterpret_cast<uintptr_t>(hGPSDevice)) ? ERROR_SUCCESS : DWORD(ERROR_INVALID_HANDLE);
}
