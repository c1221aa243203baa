// Host control of the simulated GPS receiver behind the GPS intermediate driver (gpsapi.h).
//
// The receiver is device-wide: every process of one device sees the same fix. A fix is a
// latitude and longitude with the GPS_VALID_ bits that say which of them hold data; with no fix
// GPSGetPosition reports no valid field. The receiver refreshes its fix continually, so a set
// fix is never older than any maximum age a caller asks for. The device starts with no fix.
//
// Open handles are per process (OpenGpsHandles) and are dropped by hostce::ResetHostState;
// which processes hold handles is device-wide (Holders).
// Faults use hostce::InjectFault with "GPSOpenDevice", "GPSGetPosition" or "GPSCloseDevice".
// Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace device::gps {

struct Fix {
    double latitude = 0;
    double longitude = 0;
    uint32_t valid = 0;  // GPS_VALID_ bits
};

void SetFix(const Fix& fix);
void ClearFix();
std::optional<Fix> CurrentFix();

// Handles of this process opened and not yet closed.
int OpenGpsHandles();

// The processes of the device that hold GPS handles now (device-wide; a process that ended
// holds none).
struct GpsHolder {
    int pid = 0;
    int handles = 0;
};
std::vector<GpsHolder> Holders();

}  // namespace device::gps
