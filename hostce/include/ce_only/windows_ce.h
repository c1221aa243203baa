// The part of the platform's windows.h that the desktop's lacks: CE's event calls, its
// 0..255 thread priorities, the kernel's debug channel, and input and window constants of CE's
// shell. Each build's windows.h includes this after its base types (hostce's ce/ headers,
// cross/include/windows.h after mingw-w64's); it includes nothing itself.
#pragma once

// Events: EventModify's operations; SetEvent, ResetEvent and PulseEvent are these on CE. An
// event carries one DWORD of data beside its state, set before it is signalled.
#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3
EXTERN_C BOOL WINAPI EventModify(HANDLE hEvent, DWORD func);
EXTERN_C BOOL WINAPI SetEventData(HANDLE hEvent, DWORD dwData);
EXTERN_C DWORD WINAPI GetEventData(HANDLE hEvent);

// Priorities on CE's full 0..255 scale, 0 the highest, 251 normal; the THREAD_PRIORITY_ levels
// 0..7 are its last eight, 248..255.
EXTERN_C BOOL WINAPI CeSetThreadPriority(HANDLE hThread, int nPriority);
EXTERN_C int WINAPI CeGetThreadPriority(HANDLE hThread);

// The kernel's debug channel: one line, formatted as wvsprintfW formats.
EXTERN_C void WINAPIV NKDbgPrintfW(LPCWSTR lpszFmt, ...);

// keybd_event: the key is sent without the click sound.
#define KEYEVENTF_SILENT 0x0004

// Window styles of CE's shell.
#define WS_EX_NODRAG 0x40000000L
#define WS_EX_CAPTIONOKBTN 0x80000000L

// wParam of WM_SETTINGCHANGE when the screen's size or orientation changed.
#define SETTINGCHANGE_RESET 0x3002
