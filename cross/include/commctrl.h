// The cross build's commctrl.h: mingw-w64's, with CE's InitCommonControlsEx, whose parameter is
// not const on CE, and CE's property sheet structures (prsht.h in this folder set the desktop's
// aside), then the part of CE's commctrl.h that the desktop lacks
// (hostce/include/ce_only/commctrl_ce.h, one set for every build).
#pragma once
#pragma GCC system_header

// mingw-w64's commctrl.h reads the base types without including them.
#include <windows.h>

#define InitCommonControlsEx desktop_InitCommonControlsEx
#include_next <commctrl.h>
#undef InitCommonControlsEx

#ifndef RC_INVOKED
EXTERN_C BOOL WINAPI InitCommonControlsEx(LPINITCOMMONCONTROLSEX lpInitCtrls);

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

EXTERN_C HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW lppsp);
EXTERN_C int WINAPI PropertySheetW(LPCPROPSHEETHEADERW lppsph);
#endif

#include <commctrl_ce.h>
