// COREDLL's kernel calls that desktop Windows lacks or shapes otherwise: event operations and
// event data, CE thread priorities, the kernel's debug channel, the flash-argument query and
// keybd_event's silent flag. Everything else the programs call is Wine's kernel32 and user32.
#include <cstdarg>
#include <cwchar>
#include <winternl.h>

#include <windows.h>
#include <pkfuncs.h>
#include "handheld_state.h"

using handheld::State;

namespace {

// The desktop's levels, by CE level 0 (time critical) to 7 (idle).
const int kDesktopLevels[8] = {15, 2, 1, 0, -1, -2, -2, -15};
constexpr int kCeFirstLevel = 248;  // CE's eight levels are the last of its 256 priorities

// The object's own name (after the namespace's last backslash), or empty for an unnamed one.
void EventName(HANDLE event, WCHAR* name, size_t chars) {
    name[0] = 0;
    union {
        UNICODE_STRING text;
        BYTE bytes[1024];
    } info;
    ULONG length = 0;
    if (NtQueryObject(event, OBJECT_INFORMATION_CLASS(1), &info, sizeof info, &length) != 0) return;
    const WCHAR* full = info.text.Buffer;
    size_t count = info.text.Length / sizeof(WCHAR);
    if (!full || count == 0) return;
    size_t start = count;
    while (start > 0 && full[start - 1] != L'\\') --start;
    size_t i = 0;
    for (; start + i < count && i + 1 < chars; ++i) name[i] = full[start + i];
    name[i] = 0;
}

handheld::NamedEventData* FindData(State& s, const WCHAR* name, bool create) {
    for (auto& entry : s.event_data)
        if (entry.name[0] && wcscmp(entry.name, name) == 0) return &entry;
    if (!create) return nullptr;
    for (auto& entry : s.event_data)
        if (!entry.name[0]) {
            wcsncpy(entry.name, name, 63);
            entry.data = 0;
            return &entry;
        }
    return nullptr;
}

// The scan events are recorded with their data whenever they are signalled, for the driver.
void RecordSignal(HANDLE event, DWORD operation) {
    WCHAR name[64];
    EventName(event, name, 64);
    if (wcscmp(name, L"RfidBeginScan") != 0 && wcscmp(name, L"RfidEndScan") != 0) return;
    handheld::With([&](State& s) {
        handheld::NamedEventData* entry = FindData(s, name, false);
        handheld::EventRecord& record = s.events[s.event_count++ % handheld::kEventRecords];
        wcsncpy(record.name, name, 31);
        record.data = entry ? entry->data : 0;
        record.operation = operation;
        return 0;
    });
}

}  // namespace

extern "C" {

BOOL WINAPI CE_EventModify(HANDLE hEvent, DWORD func) {
    BOOL done;
    switch (func) {
    case EVENT_SET: done = SetEvent(hEvent); break;
    case EVENT_RESET: done = ResetEvent(hEvent); break;
    case EVENT_PULSE: done = PulseEvent(hEvent); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    if (done && func != EVENT_RESET) RecordSignal(hEvent, func);
    return done;
}

// On CE these are EventModify under their desktop names.
BOOL WINAPI CE_SetEvent(HANDLE hEvent) { return CE_EventModify(hEvent, EVENT_SET); }
BOOL WINAPI CE_ResetEvent(HANDLE hEvent) { return CE_EventModify(hEvent, EVENT_RESET); }
BOOL WINAPI CE_PulseEvent(HANDLE hEvent) { return CE_EventModify(hEvent, EVENT_PULSE); }

// An event's data belongs to the event object: named events keep it in the handheld's
// section under their name, so that every program that opens the event sees it.
BOOL WINAPI CE_SetEventData(HANDLE hEvent, DWORD dwData) {
    WCHAR name[64];
    EventName(hEvent, name, 64);
    if (!name[0]) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return handheld::With([&](State& s) {
        handheld::NamedEventData* entry = FindData(s, name, true);
        if (entry) entry->data = dwData;
        return entry != nullptr;
    });
}

DWORD WINAPI CE_GetEventData(HANDLE hEvent) {
    WCHAR name[64];
    EventName(hEvent, name, 64);
    if (!name[0]) return 0;
    return handheld::With([&](State& s) {
        handheld::NamedEventData* entry = FindData(s, name, false);
        return entry ? entry->data : 0;
    });
}

BOOL WINAPI CE_CeSetThreadPriority(HANDLE hThread, int nPriority) {
    if (nPriority < 0 || nPriority > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Priorities above CE's eight levels are real-time ones: the desktop's highest is closest.
    int level = nPriority < kCeFirstLevel ? 0 : nPriority - kCeFirstLevel;
    return ::SetThreadPriority(hThread, kDesktopLevels[level]);
}

int WINAPI CE_CeGetThreadPriority(HANDLE hThread) {
    int desktop = ::GetThreadPriority(hThread);
    for (int level = 0; level < 8; ++level)
        if (kDesktopLevels[level] <= desktop) return kCeFirstLevel + level;
    return kCeFirstLevel + 7;
}

BOOL WINAPI CE_SetThreadPriority(HANDLE hThread, int nPriority) {
    if (nPriority < 0 || nPriority > 7) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ::SetThreadPriority(hThread, kDesktopLevels[nPriority]);
}

int WINAPI CE_GetThreadPriority(HANDLE hThread) { return CE_CeGetThreadPriority(hThread) - kCeFirstLevel; }

// Debug lines go to the handheld's log of them and to Wine's debug channel.
void WINAPIV CE_NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
    WCHAR line[handheld::kDebugLineChars];
    va_list args;
    va_start(args, lpszFmt);
    _vsnwprintf(line, handheld::kDebugLineChars - 1, lpszFmt, args);
    va_end(args);
    line[handheld::kDebugLineChars - 1] = 0;
    OutputDebugStringW(line);
    handheld::With([&](State& s) {
        wcscpy(s.debug_lines[s.debug_count++ % handheld::kDebugLines], line);
        return 0;
    });
}

BOOL WINAPI CE_KernelIoControl(DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize, LPVOID lpOutBuf,
                               DWORD nOutBufSize, LPDWORD lpBytesReturned) {
    if (dwIoControlCode != IOCTL_QUERY_FLASH_ARGS) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!lpInBuf || nInBufSize < 1 || !lpOutBuf || nOutBufSize < 1 ||
        *static_cast<BYTE*>(lpInBuf) != FLASH_ARG_REGION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool stored = handheld::With([&](State& s) {
        if (!s.flash_has_region) return false;
        *static_cast<BYTE*>(lpOutBuf) = BYTE(s.flash_region);
        return true;
    });
    if (!stored) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (lpBytesReturned) *lpBytesReturned = 1;
    return TRUE;
}

// CE's KEYEVENTF_SILENT (no key click) is the desktop's KEYEVENTF_UNICODE: it is dropped
// before the desktop sees the event.
void WINAPI CE_keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo) {
    ::keybd_event(bVk, bScan, dwFlags & ~DWORD(KEYEVENTF_SILENT), dwExtraInfo);
}

}  // extern "C"

extern "C" {

// CE's CreateProcess takes no start-up information (NULL) and a command line of the arguments
// alone; the desktop's needs the start-up information and a writable command line whose first
// token is the program, which its start-up code skips.
BOOL WINAPI CE_CreateProcessW(LPCWSTR pszImageName, LPCWSTR pszCmdLine, LPSECURITY_ATTRIBUTES psaProcess,
                              LPSECURITY_ATTRIBUTES psaThread, BOOL fInheritHandles, DWORD fdwCreate,
                              LPVOID pvEnvironment, LPWSTR pszCurDir, LPSTARTUPINFOW psiStartInfo,
                              LPPROCESS_INFORMATION pProcInfo) {
    if (!pszImageName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    static const size_t kLineChars = 2 * MAX_PATH + 4;
    WCHAR line[kLineChars];
    _snwprintf(line, kLineChars, L"\"%ls\"%ls%ls", pszImageName, pszCmdLine && *pszCmdLine ? L" " : L"",
               pszCmdLine ? pszCmdLine : L"");
    line[kLineChars - 1] = 0;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    typedef BOOL(WINAPI * DesktopCreateProcess)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                                 DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
    static DesktopCreateProcess create = reinterpret_cast<DesktopCreateProcess>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateProcessW")));
    return create(pszImageName, line, psaProcess, psaThread, fInheritHandles, fdwCreate, pvEnvironment,
                                  pszCurDir, psiStartInfo ? psiStartInfo : &startup, pProcInfo);
}

}  // extern "C"

extern "C" {

// CE's registry takes no access rights (samDesired "must be 0") and grants every one; the
// desktop's grants what is asked, so 0 would open a key that can be neither read nor written.
LONG WINAPI CE_RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                               REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                               LPDWORD lpdwDisposition) {
    return ::RegCreateKeyExW(hKey, lpSubKey, Reserved, lpClass, dwOptions, samDesired ? samDesired : KEY_ALL_ACCESS,
                             lpSecurityAttributes, phkResult, lpdwDisposition);
}

LONG WINAPI CE_RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
    return ::RegOpenKeyExW(hKey, lpSubKey, ulOptions, samDesired ? samDesired : KEY_ALL_ACCESS, phkResult);
}

}  // extern "C"

extern "C" {

// A top-level window at CW_USEDEFAULT fills the work area on the handheld, between the shell's
// bar at the top and the bottom of the screen; the desktop cascades it at a default size.
HWND WINAPI CE_CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                               int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                               LPVOID lpParam) {
    const int kTaskbarHeight = 26;
    if (!(dwStyle & WS_CHILD) && X == int(CW_USEDEFAULT)) {
        X = 0;
        Y = kTaskbarHeight;
        if (nWidth == int(CW_USEDEFAULT)) {
            nWidth = GetSystemMetrics(SM_CXSCREEN);
            nHeight = GetSystemMetrics(SM_CYSCREEN) - kTaskbarHeight;
        }
    }
    return ::CreateWindowExW(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu,
                             hInstance, lpParam);
}

}  // extern "C"
