// The CE platform's declarations that the desktop Windows headers lack: what the device code
// uses of COREDLL, AYGSHELL, the power manager, message queues, the GPS intermediate driver,
// the driver kit and the setup-DLL convention, written from the platform's documentation.
//
// The cross build compiles the device code against mingw-w64's desktop headers plus this one.
// Where CE gives a name another value or shape than the desktop, the declaration here is CE's:
// the desktop macro is redefined, or the desktop declaration was set aside while its header
// was read (windows.h, commctrl.h and prsht.h in this folder), so that the device code sees
// the device's.
// hostce's platform headers declare the same names for the host build;
// cross/check_declarations.py keeps the two in step.
#ifndef TAGWRIGHT_CE_DECLARATIONS_H
#define TAGWRIGHT_CE_DECLARATIONS_H

#include <windows.h>
#include <commctrl.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- COREDLL: kernel ---------------------------------------------------------------------

// EventModify's operations; SetEvent, ResetEvent and PulseEvent are these on CE.
#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3
BOOL WINAPI EventModify(HANDLE hEvent, DWORD func);
BOOL WINAPI SetEventData(HANDLE hEvent, DWORD dwData);
DWORD WINAPI GetEventData(HANDLE hEvent);

// CE's eight levels, 0 the highest, are the last eight of its 256 priorities (248..255); the
// desktop numbers its levels around 0 instead.
#undef THREAD_PRIORITY_TIME_CRITICAL
#undef THREAD_PRIORITY_HIGHEST
#undef THREAD_PRIORITY_ABOVE_NORMAL
#undef THREAD_PRIORITY_NORMAL
#undef THREAD_PRIORITY_BELOW_NORMAL
#undef THREAD_PRIORITY_LOWEST
#undef THREAD_PRIORITY_ABOVE_IDLE
#undef THREAD_PRIORITY_IDLE
#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
// Priorities on the full 0..255 scale, 0 the highest.
BOOL WINAPI CeSetThreadPriority(HANDLE hThread, int nPriority);
int WINAPI CeGetThreadPriority(HANDLE hThread);

// The debug output of the kernel's debug channel.
void WINAPIV NKDbgPrintfW(LPCWSTR lpszFmt, ...);

// keybd_event: the key is sent without the click sound.
#define KEYEVENTF_SILENT 0x0004

// Window styles of CE's shell.
#define WS_EX_NODRAG 0x40000000L
#define WS_EX_CAPTIONOKBTN 0x80000000L

// CE's process calls: the command line is const, the folder not; the exit code a DWORD.
BOOL WINAPI CreateProcessW(LPCWSTR pszImageName, LPCWSTR pszCmdLine, LPSECURITY_ATTRIBUTES psaProcess,
                           LPSECURITY_ATTRIBUTES psaThread, BOOL fInheritHandles, DWORD fdwCreate, LPVOID pvEnvironment,
                           LPWSTR pszCurDir, LPSTARTUPINFOW psiStartInfo, LPPROCESS_INFORMATION pProcInfo);
BOOL WINAPI TerminateProcess(HANDLE hProcess, DWORD uExitCode);

// CE's program entry takes the command line as wide text: the desktop's wWinMain. The CRT's
// wide start-up (linked with -municode) calls it, as CE's start-up calls WinMain.
#define WinMain wWinMain

// ---- COREDLL: kernel I/O controls (pkfuncs.h) ---------------------------------------------

BOOL WINAPI KernelIoControl(DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize, LPVOID lpOutBuf,
                            DWORD nOutBufSize, LPDWORD lpBytesReturned);
#define FILE_DEVICE_HAL 0x00000101
// The handheld maker's query of the flash arguments stored during manufacturing: one key
// byte in, one value byte out.
#define IOCTL_QUERY_FLASH_ARGS CTL_CODE(FILE_DEVICE_HAL, 4073, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define FLASH_ARG_REGION 'r'

// ---- Driver kit (ceddk.h) -----------------------------------------------------------------

typedef LARGE_INTEGER PHYSICAL_ADDRESS, *PPHYSICAL_ADDRESS;
PVOID WINAPI MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, ULONG NumberOfBytes, BOOLEAN CacheEnable);
VOID WINAPI MmUnmapIoSpace(PVOID BaseAddress, ULONG NumberOfBytes);

// ---- Message queues (msgqueue.h) ----------------------------------------------------------

#define MSGQUEUE_NOPRECOMMIT 0x00000001
#define MSGQUEUE_ALLOW_BROKEN 0x00000002
#define MSGQUEUE_MSGALERT 0x00000001

typedef struct MSGQUEUEOPTIONS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxMessages;
    DWORD cbMaxMessage;
    BOOL bReadAccess;
} MSGQUEUEOPTIONS, *LPMSGQUEUEOPTIONS, *PMSGQUEUEOPTIONS;

HANDLE WINAPI CreateMsgQueue(LPCWSTR lpName, LPMSGQUEUEOPTIONS lpOptions);
HANDLE WINAPI OpenMsgQueue(HANDLE hSrcProc, HANDLE hMsgQ, LPMSGQUEUEOPTIONS lpOptions);
BOOL WINAPI ReadMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbBufferSize, LPDWORD lpNumberOfBytesRead,
                         DWORD dwTimeout, DWORD* pdwFlags);
BOOL WINAPI WriteMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbDataSize, DWORD dwTimeout, DWORD dwFlags);
BOOL WINAPI CloseMsgQueue(HANDLE hMsgQ);

// ---- Power manager (pm.h) -----------------------------------------------------------------

#define PBT_TRANSITION 0x00000001
#define PBT_RESUME 0x00000002
#define PBT_POWERSTATUSCHANGE 0x00000004
#define PBT_POWERINFOCHANGE 0x00000008
#define POWER_NOTIFY_ALL 0xFFFFFFFF

#define POWER_STATE_ON 0x00010000
#define POWER_STATE_OFF 0x00020000
#define POWER_STATE_CRITICAL 0x00040000
#define POWER_STATE_BOOT 0x00080000
#define POWER_STATE_IDLE 0x00100000
#define POWER_STATE_SUSPEND 0x00200000
#define POWER_STATE_UNATTENDED 0x00400000
#define POWER_STATE_RESET 0x00800000
#define POWER_STATE_USERIDLE 0x01000000
#define POWER_STATE_BACKLIGHTON 0x02000000
#define POWER_STATE_PASSWORD 0x10000000

#define POWER_NAME 0x00000001
#define POWER_FORCE 0x00001000

#define PPN_REEVALUATESTATE 1
#define PPN_POWERCHANGE 2
#define PPN_UNATTENDEDMODE 3
#define PPN_SUSPENDKEYPRESSED 4
#define PPN_POWERBUTTONPRESSED 5
#define PPN_SUSPENDKEYRELEASED 6
#define PPN_APPBUTTONPRESSED 7

// One notification: a 16-byte header, then the state's name (Length bytes).
typedef struct POWER_BROADCAST {
    DWORD Message;
    DWORD Flags;
    DWORD Length;
    WCHAR SystemPowerState[1];
} POWER_BROADCAST, *PPOWER_BROADCAST;

HANDLE WINAPI RequestPowerNotifications(HANDLE hMsgQ, DWORD Flags);
DWORD WINAPI StopPowerNotifications(HANDLE h);
BOOL WINAPI PowerPolicyNotify(DWORD dwMessage, DWORD dwData);
// CE's request of a system power state by name or flags (the desktop's takes two BOOLs).
DWORD WINAPI SetSystemPowerState(LPCWSTR psState, DWORD StateFlags, DWORD Options);

// ---- GPS intermediate driver (gpsapi.h) ---------------------------------------------------

#define GPS_VERSION_1 1
#define GPS_MAX_SATELLITES 12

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

// The documented fields end at byte 344; the device's record is 376 bytes, the rest reserved.
typedef struct _GPS_POSITION {
    DWORD dwVersion;
    DWORD dwSize;
    DWORD dwValidFields;
    DWORD dwFlags;
    SYSTEMTIME stUTCTime;
    double dblLatitude;
    double dblLongitude;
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

HANDLE WINAPI GPSOpenDevice(HANDLE hNewLocationData, HANDLE hDeviceStateChange, const WCHAR* szDeviceName,
                            DWORD dwFlags);
DWORD WINAPI GPSGetPosition(HANDLE hGPSDevice, GPS_POSITION* pGPSPosition, DWORD dwMaximumAge, DWORD dwFlags);
DWORD WINAPI GPSCloseDevice(HANDLE hGPSDevice);

// ---- Shell helpers (aygshell.h) -----------------------------------------------------------

BOOL WINAPI SHInitExtraControls(void);

typedef struct tagSHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;
    COLORREF clrBk;
} SHMENUBARINFO, *PSHMENUBARINFO;
#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010
BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* pmbi);

typedef struct tagSHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
} SHINITDLGINFO, *PSHINITDLGINFO;
#define SHIDIM_FLAGS 0x0001
#define SHIDIF_DONEBUTTON 0x0001
#define SHIDIF_SIZEDLG 0x0002
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004
#define SHIDIF_SIPDOWN 0x0008
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010
#define SHIDIF_EMPTYMENU 0x0020
#define SHIDIF_WANTSCROLLBAR 0x0040
#define SHIDIF_CANCELBUTTON 0x0080
BOOL WINAPI SHInitDialog(PSHINITDLGINFO pshidi);

typedef struct tagSHACTIVATEINFO {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
} SHACTIVATEINFO, *PSHACTIVATEINFO;
#define SHA_INPUTDIALOG 0x00000001
BOOL WINAPI SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai, DWORD dwFlags);
BOOL WINAPI SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai);
// WM_SETTINGCHANGE's wParam when the screen's size or orientation changed.
#define SETTINGCHANGE_RESET 0x3002

#define SHDB_SHOW 0x0001
#define SHDB_HIDE 0x0002
#define SHDB_SHOWCANCEL 0x0004
BOOL WINAPI SHDoneButton(HWND hwndRequester, DWORD dwState);

// ---- Common controls (commctrl.h, prsht.h) ------------------------------------------------

BOOL WINAPI InitCommonControlsEx(LPINITCOMMONCONTROLSEX lpInitCtrls);

// CE's comctl keeps the first layouts of both structures (40 bytes each at 32 bits): the
// desktop's version-1 fields, which mingw-w64 lists in PROPSHEETPAGEW_V1_FIELDS, and
// nothing after pfnCallback in the header.
struct _PROPSHEETPAGEW;
typedef UINT(CALLBACK* LPFNPSPCALLBACKW)(HWND hwnd, UINT uMsg, struct _PROPSHEETPAGEW* ppsp);

typedef struct _PROPSHEETPAGEW {
    PROPSHEETPAGEW_V1_FIELDS
} PROPSHEETPAGEW, *LPPROPSHEETPAGEW;
typedef const PROPSHEETPAGEW* LPCPROPSHEETPAGEW;

typedef struct _PROPSHEETHEADERW {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    union {
        HICON hIcon;
        LPCWSTR pszIcon;
    } DUMMYUNIONNAME;
    LPCWSTR pszCaption;
    UINT nPages;
    union {
        UINT nStartPage;
        LPCWSTR pStartPage;
    } DUMMYUNIONNAME2;
    union {
        LPCPROPSHEETPAGEW ppsp;
        HPROPSHEETPAGE* phpage;
    } DUMMYUNIONNAME3;
    PFNPROPSHEETCALLBACK pfnCallback;
} PROPSHEETHEADERW, *LPPROPSHEETHEADERW;
typedef const PROPSHEETHEADERW* LPCPROPSHEETHEADERW;

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW lppsp);
int WINAPI PropertySheetW(LPCPROPSHEETHEADERW lppsph);

// Windows Mobile's sheet: full screen, its callback asked for the version and the title.
#define PSH_MAXIMIZE 0x00002000
#define PSCB_GETVERSION 3
#define PSCB_GETTITLE 4

// ---- Setup DLLs (ce_setup.h): the hooks the CAB installer calls --------------------------

typedef enum {
    codeINSTALL_INIT_CONTINUE = 0,
    codeINSTALL_INIT_CANCEL = 1
} codeINSTALL_INIT;

typedef enum {
    codeINSTALL_EXIT_DONE = 0
} codeINSTALL_EXIT;

typedef enum {
    codeUNINSTALL_INIT_CONTINUE = 0,
    codeUNINSTALL_INIT_CANCEL = 1
} codeUNINSTALL_INIT;

typedef enum {
    codeUNINSTALL_EXIT_DONE = 0
} codeUNINSTALL_EXIT;

codeINSTALL_INIT Install_Init(HWND hwndParent, BOOL fFirstCall, BOOL fPreviouslyInstalled, LPCWSTR pszInstallDir);
codeINSTALL_EXIT Install_Exit(HWND hwndParent, LPCWSTR pszInstallDir, WORD cFailedDirs, WORD cFailedFiles,
                              WORD cFailedRegKeys, WORD cFailedRegVals, WORD cFailedShortcuts);
codeUNINSTALL_INIT Uninstall_Init(HWND hwndParent, LPCWSTR pszInstallDir);
codeUNINSTALL_EXIT Uninstall_Exit(HWND hwndParent);

// The hooks as the installer finds them in a loaded setup DLL.
typedef codeINSTALL_INIT (*pfnINSTALL_INIT)(HWND hwndParent, BOOL fFirstCall, BOOL fPreviouslyInstalled,
                                            LPCWSTR pszInstallDir);
typedef codeINSTALL_EXIT (*pfnINSTALL_EXIT)(HWND hwndParent, LPCWSTR pszInstallDir, WORD cFailedDirs,
                                            WORD cFailedFiles, WORD cFailedRegKeys, WORD cFailedRegVals,
                                            WORD cFailedShortcuts);
typedef codeUNINSTALL_INIT (*pfnUNINSTALL_INIT)(HWND hwndParent, LPCWSTR pszInstallDir);
typedef codeUNINSTALL_EXIT (*pfnUNINSTALL_EXIT)(HWND hwndParent);

#ifdef __cplusplus
}
#endif

#endif
