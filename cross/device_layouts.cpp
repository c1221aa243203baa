// The device's structure layouts, asserted where pointers are 4 bytes as on the handheld: the
// sizes that the device code fills into size fields with sizeof, and the GPS record's offsets.
#include <stddef.h>

#include <windows.h>
#include <commctrl.h>
#include <aygshell.h>
#include <gpsapi.h>
#include <msgqueue.h>
#include <pm.h>

static_assert(sizeof(void*) == 4, "the cross build is 32-bit, as the handheld");

static_assert(sizeof(SHMENUBARINFO) == 36, "SHMENUBARINFO");
static_assert(sizeof(SHACTIVATEINFO) == 12, "SHACTIVATEINFO");
static_assert(sizeof(MSGQUEUEOPTIONS) == 20, "MSGQUEUEOPTIONS");

// The power manager's message: a 16-byte header whose name starts at byte 12.
static_assert(sizeof(POWER_BROADCAST) == 16, "POWER_BROADCAST");
static_assert(offsetof(POWER_BROADCAST, SystemPowerState) == 12, "POWER_BROADCAST");

// CE's property sheet structures are 40 bytes, the desktop's first layouts (mingw-w64's own
// declarations, set aside under desktop_ names): same size, every field at the same place.
#define SIZE_UP_TO(type, last) (offsetof(type, last) + sizeof(type::last))
static_assert(sizeof(PROPSHEETPAGEW) == 40, "PROPSHEETPAGEW");
static_assert(sizeof(PROPSHEETPAGEW) == SIZE_UP_TO(desktop_PROPSHEETPAGEW, pcRefParent), "PROPSHEETPAGEW");
static_assert(sizeof(PROPSHEETHEADERW) == 40, "PROPSHEETHEADERW");
static_assert(sizeof(PROPSHEETHEADERW) == SIZE_UP_TO(desktop_PROPSHEETHEADERW, pfnCallback), "PROPSHEETHEADERW");
#define SAME_PLACE(ce, desktop, field) \
    static_assert(offsetof(ce, field) == offsetof(desktop, field), #ce "." #field)
SAME_PLACE(PROPSHEETPAGEW, desktop_PROPSHEETPAGEW, dwFlags);
SAME_PLACE(PROPSHEETPAGEW, desktop_PROPSHEETPAGEW, hInstance);
SAME_PLACE(PROPSHEETPAGEW, desktop_PROPSHEETPAGEW, pszTemplate);
SAME_PLACE(PROPSHEETPAGEW, desktop_PROPSHEETPAGEW, hIcon);
SAME_PLACE(PROPSHEETPAGEW, desktop_PROPSHEETPAGEW, pszTitle);
SAME_PLACE(PROPSHEETPAGEW, desktop_PROPSHEETPAGEW, pfnDlgProc);
SAME_PLACE(PROPSHEETPAGEW, desktop_PROPSHEETPAGEW, lParam);
SAME_PLACE(PROPSHEETPAGEW, desktop_PROPSHEETPAGEW, pfnCallback);
SAME_PLACE(PROPSHEETPAGEW, desktop_PROPSHEETPAGEW, pcRefParent);
SAME_PLACE(PROPSHEETHEADERW, desktop_PROPSHEETHEADERW, dwFlags);
SAME_PLACE(PROPSHEETHEADERW, desktop_PROPSHEETHEADERW, hwndParent);
SAME_PLACE(PROPSHEETHEADERW, desktop_PROPSHEETHEADERW, hInstance);
SAME_PLACE(PROPSHEETHEADERW, desktop_PROPSHEETHEADERW, hIcon);
SAME_PLACE(PROPSHEETHEADERW, desktop_PROPSHEETHEADERW, pszCaption);
SAME_PLACE(PROPSHEETHEADERW, desktop_PROPSHEETHEADERW, nPages);
SAME_PLACE(PROPSHEETHEADERW, desktop_PROPSHEETHEADERW, nStartPage);
SAME_PLACE(PROPSHEETHEADERW, desktop_PROPSHEETHEADERW, ppsp);
SAME_PLACE(PROPSHEETHEADERW, desktop_PROPSHEETHEADERW, pfnCallback);

// The GPS record: 376 bytes, doubles 8-aligned, the reserved tail after the documented fields.
static_assert(sizeof(GPS_POSITION) == 376, "GPS_POSITION");
#define GPS_FIELD_AT(field, offset) static_assert(offsetof(GPS_POSITION, field) == offset, "GPS_POSITION." #field)
GPS_FIELD_AT(dwVersion, 0);
GPS_FIELD_AT(dwSize, 4);
GPS_FIELD_AT(dwValidFields, 8);
GPS_FIELD_AT(dwFlags, 12);
GPS_FIELD_AT(stUTCTime, 16);
GPS_FIELD_AT(dblLatitude, 32);
GPS_FIELD_AT(dblLongitude, 40);
GPS_FIELD_AT(flSpeed, 48);
GPS_FIELD_AT(flHeading, 52);
GPS_FIELD_AT(dblMagneticVariation, 56);
GPS_FIELD_AT(flAltitudeWRTSeaLevel, 64);
GPS_FIELD_AT(flAltitudeWRTEllipsoid, 68);
GPS_FIELD_AT(FixQuality, 72);
GPS_FIELD_AT(FixType, 76);
GPS_FIELD_AT(SelectionType, 80);
GPS_FIELD_AT(flPositionDilutionOfPrecision, 84);
GPS_FIELD_AT(flHorizontalDilutionOfPrecision, 88);
GPS_FIELD_AT(flVerticalDilutionOfPrecision, 92);
GPS_FIELD_AT(dwSatelliteCount, 96);
GPS_FIELD_AT(rgdwSatellitesUsedPRNs, 100);
GPS_FIELD_AT(dwSatellitesInView, 148);
GPS_FIELD_AT(rgdwSatellitesInViewPRNs, 152);
GPS_FIELD_AT(rgdwSatellitesInViewElevation, 200);
GPS_FIELD_AT(rgdwSatellitesInViewAzimuth, 248);
GPS_FIELD_AT(rgdwSatellitesInViewSignalToNoiseRatio, 296);
GPS_FIELD_AT(rgbReserved, 344);
