// Program-wide state with its start values.
#include "app/program_state.h"

// Holds the variables shared by start-up, the probe and the worker threads; only the test page
// window gets accessor functions here.
HINSTANCE g_hInstance = NULL;
HINSTANCE g_hStringTable = NULL;
WCHAR g_szScratch[SCRATCH_STRING_CHARS];

HANDLE g_hGpsDevice = NULL;
DWORD g_dwGpsDisplayFormat = 2;

BYTE g_bRegionCode = 0;
WCHAR g_szPodRevision[VERSION_TEXT_CHARS];
WCHAR g_szFirmwareVersion[VERSION_TEXT_CHARS];
WCHAR g_szHardwareVersion[VERSION_TEXT_CHARS];

BOOL g_bSuspended = FALSE;
BOOL g_bUnattended = FALSE;
// Starts TRUE because the splash code only clears it, on failure.
BOOL g_bModuleReady = TRUE;
HWND g_hTestPageWindow = NULL;

HWND GetTestPageWindow(void)
{
    // Exchanging NULL for NULL changes nothing, which makes this an atomic read.
    return (HWND)InterlockedCompareExchangePointer((PVOID volatile*)&g_hTestPageWindow, NULL, NULL);
}

void SetTestPageWindow(HWND hPage)
{
    InterlockedExchangePointer((PVOID volatile*)&g_hTestPageWindow, hPage);
}
