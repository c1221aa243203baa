// The cross build's windows.h: mingw-w64's, corrected where CE disagrees with the desktop, then
// the part of CE's windows.h that the desktop lacks (hostce/include/ce_only/windows_ce.h, one
// set for every build).
//
// Where CE's call has another shape than the desktop's under the same name, the desktop
// declaration is set aside under another name while its header is read, and CE's is declared
// here (SetSystemPowerState's in ce_only/pm.h).
#pragma once
#pragma GCC system_header

#ifdef _WIN64
#define DLGPROC desktop_DLGPROC
#endif
#define CreateProcessW desktop_CreateProcessW
#define TerminateProcess desktop_TerminateProcess
#define SetSystemPowerState desktop_SetSystemPowerState
#include_next <windows.h>
#undef CreateProcessW
#undef TerminateProcess
#undef SetSystemPowerState

// CE's dialog procedures return BOOL, the desktop's INT_PTR: the same type at 32 bits. The 64-bit
// build (windows-run) declares CE's type and hands the procedures to the desktop's calls, which
// read the BOOL in the return register (TRUE or FALSE, zero-extended by every write of it).
#ifdef _WIN64
#undef DLGPROC
#ifndef RC_INVOKED
typedef BOOL(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
#ifdef __cplusplus
inline INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
    return DialogBoxParamW(hInstance, lpTemplateName, hWndParent, reinterpret_cast<desktop_DLGPROC>(lpDialogFunc),
                           dwInitParam);
}
inline HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
    return CreateDialogParamW(hInstance, lpTemplateName, hWndParent, reinterpret_cast<desktop_DLGPROC>(lpDialogFunc),
                              dwInitParam);
}
inline HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return CreateDialogIndirectParamW(hInstance, lpTemplate, hWndParent,
                                      reinterpret_cast<desktop_DLGPROC>(lpDialogFunc), dwInitParam);
}
#endif
#endif
#endif

// The resource compiler reads only the constants.
#ifndef RC_INVOKED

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

// CE's process calls: the command line is const, the folder not; the exit code a DWORD.
EXTERN_C BOOL WINAPI CreateProcessW(LPCWSTR pszImageName, LPCWSTR pszCmdLine, LPSECURITY_ATTRIBUTES psaProcess,
                                    LPSECURITY_ATTRIBUTES psaThread, BOOL fInheritHandles, DWORD fdwCreate,
                                    LPVOID pvEnvironment, LPWSTR pszCurDir, LPSTARTUPINFOW psiStartInfo,
                                    LPPROCESS_INFORMATION pProcInfo);
EXTERN_C BOOL WINAPI TerminateProcess(HANDLE hProcess, DWORD uExitCode);

// CE's program entry takes the command line as wide text: the desktop's wWinMain. The CRT's
// wide start-up (linked with -municode) calls it, as CE's start-up calls WinMain.
#define WinMain wWinMain

#include <windows_ce.h>
#endif
