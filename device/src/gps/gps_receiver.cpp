// The simulated GPS receiver and the GPS intermediate driver calls over it.
#include <windows.h>
#include <gpsapi.h>

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "device/gps.h"
#include "device/shared_state.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/process_identity.h"

namespace device::gps {
namespace {

// Simulates one GPS receiver for the whole device and answers the GPS driver calls from it. SetFix
// and ClearFix write the shared state, and GPSGetPosition reads it through CurrentFix. Handles are
// tracked twice: a set in this process, under its own mutex, decides whether a handle is valid,
// while a table of 16 entries in the shared state counts handles per process for Holders. Opening
// and closing change the set first and the table afterwards, once the set's mutex is released.
constexpr size_t kHolders = 16;

// A process with GPS handles open: its identity and how many.
struct Holder {
    int32_t pid = 0;
    uint32_t handles = 0;
    // Kept beside the pid because the system can give an ended process's pid to a new one; the
    // pair tells them apart.
    uint64_t start_time = 0;
};

struct Receiver {
    // Separate from the mask in valid, so a fix with no valid fields still differs from having no
    // fix.
    uint32_t has_fix = 0;
    uint32_t valid = 0;
    double latitude = 0;
    double longitude = 0;
    Holder holders[kHolders] = {};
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
    // Allocated once and never deleted, so the pointer held by the reset callback stays good until
    // the process ends.
    static Handles* handles = [] {
        auto* h = new Handles;
        hostce::RegisterHostReset("gps-handles", [h] {
            std::lock_guard<std::mutex> lock(h->mutex);
            // Leaves next alone, so a handle from before the reset cannot match one opened after
            // it.
            h->open.clear();
        });
        return h;
    }();
    return *handles;
}

// This process opened (1) or closed (-1) a handle: its entry in the device-wide holders.
void CountHandle(int delta) {
    int32_t pid = int32_t(getpid());
    uint64_t start = hostce::ProcessStartTime(pid).value_or(0);
    State().With([&](Receiver& r) {
        Holder* free_entry = nullptr;
        for (auto& h : r.holders) {
            if (h.handles && h.pid == pid && h.start_time == start) {
                // The signed 64-bit sum lets a delta of -1 work on an unsigned count: 2 becomes 1,
                // and 1 becomes 0, which frees the entry.
                h.handles = uint32_t(int64_t(h.handles) + delta);
                return;
            }
            // An entry of a process that ended holding handles is free again.
            if (!free_entry && (!h.handles || !hostce::ProcessLives(h.pid, h.start_time))) free_entry = &h;
        }
        // Reached only after the whole table was searched, since this process's entry may lie
        // behind a free one. With no entry free, the process goes uncounted though its handle
        // still works.
        if (delta > 0 && free_entry) *free_entry = Holder{pid, 1, start};
    });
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
    State().With([](Receiver& r) {
        r.has_fix = 0;
        r.valid = 0;
        r.latitude = r.longitude = 0;
    });
}

std::optional<Fix> CurrentFix() {
    Receiver r = State().Read();
    if (!r.has_fix) return std::nullopt;
    return Fix{r.latitude, r.longitude, r.valid};
}

int OpenGpsHandles() {
    auto& h = OpenHandles();
    std::lock_guard<std::mutex> lock(h.mutex);
    // Counts this process's handles only; Holders covers the whole device.
    return int(h.open.size());
}

std::vector<GpsHolder> Holders() {
    Receiver r = State().Read();
    std::vector<GpsHolder> holders;
    for (const auto& h : r.holders)
        if (h.handles && hostce::ProcessLives(h.pid, h.start_time)) holders.push_back(GpsHolder{h.pid, int(h.handles)});
    return holders;
}

}  // namespace device::gps

using namespace device::gps;

HANDLE WINAPI GPSOpenDevice(HANDLE, HANDLE, const WCHAR*, DWORD) {
    uint32_t error = 0;
    if (hostce::ShouldFail("GPSOpenDevice", &error)) {
        SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    uintptr_t handle;
    {
        auto& h = OpenHandles();
        std::lock_guard<std::mutex> lock(h.mutex);
        handle = h.next++;
        h.open.insert(handle);
    }
    CountHandle(1);
    return reinterpret_cast<HANDLE>(handle);
}

DWORD WINAPI GPSGetPosition(HANDLE hGPSDevice, GPS_POSITION* pGPSPosition, DWORD, DWORD) {
    uint32_t error = 0;
    if (hostce::ShouldFail("GPSGetPosition", &error)) return error ? error : ERROR_INVALID_PARAMETER;
    if (!IsOpen(hGPSDevice)) return ERROR_INVALID_HANDLE;
    // The caller must fill in dwVersion and dwSize beforehand; a size larger than the structure is
    // accepted.
    if (!pGPSPosition || pGPSPosition->dwVersion != GPS_VERSION_1 || pGPSPosition->dwSize < sizeof(GPS_POSITION))
        return ERROR_INVALID_PARAMETER;
    std::optional<Fix> fix = CurrentFix();
    DWORD version = pGPSPosition->dwVersion, size = pGPSPosition->dwSize;
    // Clears the two header fields as well, hence the copies taken above and put back below.
    std::memset(pGPSPosition, 0, sizeof(GPS_POSITION));
    pGPSPosition->dwVersion = version;
    pGPSPosition->dwSize = size;
    // Without a fix the call still succeeds, with dwValidFields left at 0.
    if (fix) {
        pGPSPosition->dwValidFields = fix->valid;
        if (fix->valid & GPS_VALID_LATITUDE) pGPSPosition->dblLatitude = fix->latitude;
        if (fix->valid & GPS_VALID_LONGITUDE) pGPSPosition->dblLongitude = fix->longitude;
    }
    return ERROR_SUCCESS;
}

DWORD WINAPI GPSCloseDevice(HANDLE hGPSDevice) {
    uint32_t error = 0;
    // An injected failure returns before the erase, so the handle stays open and counted.
    if (hostce::ShouldFail("GPSCloseDevice", &error)) return error ? error : ERROR_INVALID_HANDLE;
    bool closed;
    {
        auto& h = OpenHandles();
        std::lock_guard<std::mutex> lock(h.mutex);
        closed = h.open.erase(reinterpret_cast<uintptr_t>(hGPSDevice)) != 0;
    }
    // A second close of the same handle stops here, so the shared count is not lowered twice.
    if (!closed) return ERROR_INVALID_HANDLE;
    CountHandle(-1);
    return ERROR_SUCCESS;
}
