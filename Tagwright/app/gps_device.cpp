// Opening and closing the GPS device.
#include "app/gps_device.h"

#include <gpsapi.h>

#include "app/program_state.h"
#include "scan/scan_cycle.h"

// Opens and closes the GPS handle in g_hGpsDevice under its lock, so a thread that takes the same
// lock finds either an open handle or NULL.
void OpenGpsDevice(void)
{
    EnterCriticalSection(&g_csGps);
    g_hGpsDevice = GPSOpenDevice(NULL, NULL, NULL, 0);
    if (g_hGpsDevice == NULL)
        NKDbgPrintfW(TEXT("Tagwright: ERROR opening GPS\r\n"));
    LeaveCriticalSection(&g_csGps);
}

void CloseGpsDevice(void)
{
    EnterCriticalSection(&g_csGps);
    if (g_hGpsDevice != NULL) {
        GPSCloseDevice(g_hGpsDevice);
        g_hGpsDevice = NULL;
    }
    LeaveCriticalSection(&g_csGps);
}
