// The cross build's windows.h: mingw-w64's, then the CE declarations it lacks.
//
// Where CE's call has another shape than the desktop's under the same name, the desktop
// declaration is set aside under another name while its header is read, and
// ce_declarations.h declares CE's.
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
#include "ce_declarations.h"
#endif
