// Windows Mobile shell helpers (AYGSHELL): menu bars, full-screen dialogs, activation records.
//
// Contract: SHCreateMenuBar creates an empty menu bar window at the bottom of the screen,
// owned by the given parent, and returns its handle in hwndMB (TRUE) or fails with hwndMB
// NULL (FALSE). SHInitDialog with SHIDIF_DONEBUTTON gives the dialog's title bar an OK button
// that sends WM_COMMAND IDOK, SHIDIF_CANCELBUTTON one that sends IDCANCEL. Structures keep the
// device's field order (SHMENUBARINFO 36 bytes, SHACTIVATEINFO 12 bytes there); cbSize may be
// the host's sizeof or the device's size.
#pragma once

#include <windows.h>

EXTERN_C BOOL WINAPI SHInitExtraControls(void);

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
EXTERN_C BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* pmbi);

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
EXTERN_C BOOL WINAPI SHInitDialog(PSHINITDLGINFO pshidi);

typedef struct tagSHACTIVATEINFO {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
} SHACTIVATEINFO, *PSHACTIVATEINFO;
#define SHA_INPUTDIALOG 0x00000001
EXTERN_C BOOL WINAPI SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai, DWORD dwFlags);
EXTERN_C BOOL WINAPI SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai);

#define SHDB_SHOW 0x0001
#define SHDB_HIDE 0x0002
#define SHDB_SHOWCANCEL 0x0004
EXTERN_C BOOL WINAPI SHDoneButton(HWND hwndRequester, DWORD dwState);
