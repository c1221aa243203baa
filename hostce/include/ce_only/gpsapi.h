// The GPS intermediate driver (GPSAPI): open the device, ask for the current position, close it.
//
// Contract:
//  - GPSOpenDevice returns a handle for GPSGetPosition and GPSCloseDevice, or NULL on failure
//    (GetLastError tells why). Both event handles and the device name may be NULL; dwFlags is 0.
//  - GPSGetPosition fills the caller's GPS_POSITION, whose dwVersion must be GPS_VERSION_1 and
//    dwSize at least sizeof(GPS_POSITION); it returns ERROR_SUCCESS, or an error code
//    (ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER) and leaves the record as it was.
//    dwValidFields says which fields hold data no older than dwMaximumAge milliseconds; with no
//    fix it is 0. dwFlags is 0.
//  - GPSCloseDevice ends a handle; it returns ERROR_SUCCESS or ERROR_INVALID_HANDLE.
//  - Handles belong to the process that opened them; any thread may use them.
#pragma once

#include <windows.h>

#define GPS_VERSION_1 1
#define GPS_MAX_SATELLITES 12

// Which fields of GPS_POSITION hold data.
#define GPS_VALID_UTC_TIME 0x00000001
#define GPS_VALID_LATITUDE 0x00000002
#define GPS_VALID_LONGITUDE 0x00000004
#define GPS_VALID_SPEED 0x00000008
#define GPS_VALID_HEADING 0x00000010
#define GPS_VALID_MAGNETIC_VARIATION 0x00000020
#define GPS_VALID_ALTITUDE_WRT_SEA_LEVEL 0x00000040
#define GPS_VALID_ALTITUDE_WRT_ELLIPSOID 0x00000080
#define GPS_VALID_POSITION_DILUTION_OF_PRECISION 0x00000100
#define GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION 0x00000200
#define GPS_VALID_VERTICAL_DILUTION_OF_PRECISION 0x00000400
#define GPS_VALID_SATELLITE_COUNT 0x00000800
#define GPS_VALID_SATELLITES_USED_PRNS 0x00001000
#define GPS_VALID_SATELLITES_IN_VIEW 0x00002000
#define GPS_VALID_SATELLITES_IN_VIEW_PRNS 0x00004000
#define GPS_VALID_SATELLITES_IN_VIEW_ELEVATION 0x00008000
#define GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH 0x00010000
#define GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO 0x00020000

typedef DWORD GPS_FIX_QUALITY;
typedef DWORD GPS_FIX_TYPE;
typedef DWORD GPS_FIX_SELECTION;

// The device's record is 376 bytes: the documented fields end at byte 344, and the driver
// reserves the rest, which callers leave zero.
typedef struct GPS_POSITION {
    DWORD dwVersion;
    DWORD dwSize;
    DWORD dwValidFields;
    DWORD dwFlags;
    SYSTEMTIME stUTCTime;
    double dblLatitude;   // degrees, negative south
    double dblLongitude;  // degrees, negative west
    float flSpeed;
    float flHeading;
    double dblMagneticVariation;
    float flAltitudeWRTSeaLevel;
    float flAltitudeWRTEllipsoid;
    GPS_FIX_QUALITY FixQuality;
    GPS_FIX_TYPE FixType;
    GPS_FIX_SELECTION SelectionType;
    float flPositionDilutionOfPrecision;
    float flHorizontalDilutionOfPrecision;
    float flVerticalDilutionOfPrecision;
    DWORD dwSatelliteCount;
    DWORD rgdwSatellitesUsedPRNs[GPS_MAX_SATELLITES];
    DWORD dwSatellitesInView;
    DWORD rgdwSatellitesInViewPRNs[GPS_MAX_SATELLITES];
    DWORD rgdwSatellitesInViewElevation[GPS_MAX_SATELLITES];
    DWORD rgdwSatellitesInViewAzimuth[GPS_MAX_SATELLITES];
    DWORD rgdwSatellitesInViewSignalToNoiseRatio[GPS_MAX_SATELLITES];
    BYTE rgbReserved[32];
} GPS_POSITION, *PGPS_POSITION;

#if defined(__cplusplus) && __cplusplus >= 201103L  // the device code is C++03
static_assert(sizeof(GPS_POSITION) == 376, "the device's GPS_POSITION is 376 bytes");
static_assert(__builtin_offsetof(GPS_POSITION, dwValidFields) == 8, "GPS_POSITION layout");
static_assert(__builtin_offsetof(GPS_POSITION, stUTCTime) == 16, "GPS_POSITION layout");
static_assert(__builtin_offsetof(GPS_POSITION, dblLatitude) == 32, "GPS_POSITION layout");
static_assert(__builtin_offsetof(GPS_POSITION, dblLongitude) == 40, "GPS_POSITION layout");
static_assert(__builtin_offsetof(GPS_POSITION, FixQuality) == 72, "GPS_POSITION layout");
static_assert(__builtin_offsetof(GPS_POSITION, dwSatelliteCount) == 96, "GPS_POSITION layout");
static_assert(__builtin_offsetof(GPS_POSITION, dwSatellitesInView) == 148, "GPS_POSITION layout");
static_assert(__builtin_offsetof(GPS_POSITION, rgbReserved) == 344, "GPS_POSITION layout");
#endif

EXTERN_C HANDLE WINAPI GPSOpenDevice(HANDLE hNewLocationData, HANDLE hDeviceStateChange, const WCHAR* szDeviceName,
                                     DWORD dwFlags);
EXTERN_C DWORD WINAPI GPSGetPosition(HANDLE hGPSDevice, GPS_POSITION* pGPSPosition, DWORD dwMaximumAge,
                                     DWORD dwFlags);
EXTERN_C DWORD WINAPI GPSCloseDevice(HANDLE hGPSDevice);
