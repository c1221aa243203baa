// CE's common controls over the desktop's comctl32: the same property sheet, with CE's flags.
// CE's PSH_MAXIMIZE is the desktop's PSH_WIZARD97 bit, and its sheet asks the callback for a
// version and a title (PSCB_GETVERSION, PSCB_GETTITLE), codes the desktop gives other meanings
// (PSCB_BUTTONPRESSED): the sheet is handed to comctl32 without CE's bits, asked CE's questions
// first, and sized to the work area once it exists.
#include "comctl32_calls.h"

namespace {

constexpr DWORD kCeOnlyFlags = PSH_MAXIMIZE | 0x4000;
constexpr int kTaskbarHeight = 26;
constexpr int kMenuBarHeight = 26;

bool g_maximize = false;
WCHAR g_title[MAX_PATH];  // what the callback answered to PSCB_GETTITLE

int CALLBACK SheetCallback(HWND hwnd, UINT message, LPARAM lParam) {
    (void)lParam;
    if (message != PSCB_INITIALIZED) return 0;
    // The desktop's sheet without a caption is titled "Properties for %s"; CE's shows the title
    // the callback gave.
    SetWindowTextW(hwnd, g_title);
    if (g_maximize) {
        int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        SetWindowPos(hwnd, nullptr, 0, kTaskbarHeight, w, h - kTaskbarHeight - kMenuBarHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

}  // namespace

extern "C" {

HPROPSHEETPAGE WINAPI CE_CreatePropertySheetPageW(LPCPROPSHEETPAGEW lppsp) {
    return comctl32::CreatePropertySheetPageW(lppsp);
}

int WINAPI CE_PropertySheetW(LPCPROPSHEETHEADERW lppsph) {
    if (!lppsph || lppsph->dwSize != sizeof(PROPSHEETHEADERW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    PROPSHEETHEADERW header = *lppsph;
    g_title[0] = 0;
    if (header.pszCaption && !IS_INTRESOURCE(header.pszCaption)) lstrcpynW(g_title, header.pszCaption, MAX_PATH);
    if ((header.dwFlags & PSH_USECALLBACK) && header.pfnCallback) {
        header.pfnCallback(nullptr, PSCB_GETVERSION, 0);
        header.pfnCallback(nullptr, PSCB_GETTITLE, reinterpret_cast<LPARAM>(g_title));
    }
    g_maximize = (header.dwFlags & PSH_MAXIMIZE) != 0;
    header.dwFlags = (header.dwFlags & ~kCeOnlyFlags) | PSH_USECALLBACK;
    header.pfnCallback = SheetCallback;
    return int(comctl32::PropertySheetW(&header));
}

BOOL WINAPI CE_InitCommonControlsEx(LPINITCOMMONCONTROLSEX lpInitCtrls) {
    return comctl32::InitCommonControlsEx(lpInitCtrls);
}

}  // extern "C"
