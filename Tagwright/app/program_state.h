// Program-wide state that several subsystems read: handles, texts filled by the probe and the
// flags that the worker threads share; the program-wide locks come with it (program_locks.h).
//
// Writers and readers: the instance and string table handles are set by start-up before any
// other thread exists; the probe fills the region code, version texts and display format
// before the worker threads start; g_bSuspended is written and read under the module lock;
// the other flags are single aligned 32-bit words, read and written whole without a lock.
#pragma once

#include <windows.h>

#include "app/program_locks.h"

#define SCRATCH_STRING_CHARS 260
#define VERSION_TEXT_CHARS 32

extern HINSTANCE g_hInstance;                   // the program's own module (dialog templates, bitmaps)
extern HINSTANCE g_hStringTable;                // TagLexicon_0409.dll, loaded as a data file
extern WCHAR g_szScratch[SCRATCH_STRING_CHARS]; // a resource string loaded for immediate use

extern HANDLE g_hGpsDevice;        // GPS device, NULL while closed
extern DWORD g_dwGpsDisplayFormat; // 0 decimal degrees, 1 degrees and minutes, else d m s

extern BYTE g_bRegionCode; // 0 = not set, 1..3
extern WCHAR g_szPodRevision[VERSION_TEXT_CHARS];
extern WCHAR g_szFirmwareVersion[VERSION_TEXT_CHARS];
extern WCHAR g_szHardwareVersion[VERSION_TEXT_CHARS];

extern BOOL g_bSuspended;      // the device is suspended and the module powered down
extern BOOL g_bUnattended;     // Tagwright holds the platform's unattended mode
extern BOOL g_bModuleReady;    // cleared by the loader thread when the probe fails
extern HWND g_hTestPageWindow; // the test page while it is shown, else NULL

// The test page window is set on the user-interface thread and read by the scan trigger
// thread: these two read and write it whole, atomically.
HWND GetTestPageWindow(void);
void SetTestPageWindow(HWND hPage);
