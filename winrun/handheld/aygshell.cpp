// AYGSHELL on the desktop: the empty menu bar as a window along the screen's bottom, full-screen
// dialogs, and the title bar's Done button, which the desktop's title bar cannot show: it is
// kept as the window property "TagwrightDoneButton" (IDOK or IDCANCEL), which the run's driver
// lists and presses (WM_COMMAND, as the shell does).
#include <aygshell.h>

#include "comctl32_calls.h"

namespace {

constexpr int kTaskbarHeight = 26;  // the shell's bar at the top of the screen
constexpr int kMenuBarHeight = 26;  // the menu bar at the bottom
const WCHAR kDoneProperty[] = L"TagwrightDoneButton";
const WCHAR kMenuBarClass[] = L"menu_worker";

RECT WorkArea(bool leave_menu_bar) {
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    RECT r = {0, kTaskbarHeight, w, h - (leave_menu_bar ? kMenuBarHeight : 0)};
    return r;
}

void RegisterMenuBarClass(HINSTANCE instance) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kMenuBarClass;
    RegisterClassW(&wc);
}

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&RegisterMenuBarClass), &module);
    return module;
}

}  // namespace

extern "C" {

BOOL WINAPI CE_SHInitExtraControls(void) {
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_WIN95_CLASSES};
    return comctl32::InitCommonControlsEx(&init);
}

BOOL WINAPI CE_SHCreateMenuBar(SHMENUBARINFO* pmbi) {
    if (!pmbi || pmbi->cbSize != sizeof(SHMENUBARINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pmbi->hwndMB = nullptr;
    if (!(pmbi->dwFlags & SHCMBF_EMPTYBAR)) {  // the programs ask for nothing else
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    HINSTANCE module = ThisModule();
    RegisterMenuBarClass(module);
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    DWORD style = WS_POPUP | ((pmbi->dwFlags & SHCMBF_HIDDEN) ? 0 : WS_VISIBLE);
    pmbi->hwndMB = CreateWindowExW(WS_EX_NOACTIVATE, kMenuBarClass, L"", style, 0, h - kMenuBarHeight, w,
                                   kMenuBarHeight, pmbi->hwndParent, nullptr, module, nullptr);
    return pmbi->hwndMB != nullptr;
}

BOOL WINAPI CE_SHInitDialog(PSHINITDLGINFO pshidi) {
    if (!pshidi || !IsWindow(pshidi->hDlg)) return FALSE;
    if (!(pshidi->dwMask & SHIDIM_FLAGS)) return TRUE;
    DWORD flags = pshidi->dwFlags;
    if (flags & SHIDIF_DONEBUTTON) SetPropW(pshidi->hDlg, kDoneProperty, reinterpret_cast<HANDLE>(IDOK));
    else if (flags & SHIDIF_CANCELBUTTON) SetPropW(pshidi->hDlg, kDoneProperty, reinterpret_cast<HANDLE>(IDCANCEL));
    if (flags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR)) {
        RECT r = WorkArea((flags & SHIDIF_SIZEDLG) && !(flags & SHIDIF_SIZEDLGFULLSCREEN));
        SetWindowPos(pshidi->hDlg, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

BOOL WINAPI CE_SHDoneButton(HWND hwndRequester, DWORD dwState) {
    if (!IsWindow(hwndRequester)) return FALSE;
    INT_PTR button = (dwState & SHDB_SHOW) ? IDOK : (dwState & SHDB_SHOWCANCEL) ? IDCANCEL : 0;
    if (button) SetPropW(hwndRequester, kDoneProperty, reinterpret_cast<HANDLE>(button));
    else RemovePropW(hwndRequester, kDoneProperty);
    return TRUE;
}

BOOL WINAPI CE_SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai, DWORD dwFlags) {
    (void)lParam;
    (void)dwFlags;
    if (!psai || psai->cbSize != sizeof(SHACTIVATEINFO) || !IsWindow(hwnd)) return FALSE;
    psai->fActive = LOWORD(wParam) != WA_INACTIVE;
    return TRUE;
}

BOOL WINAPI CE_SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai) {
    (void)lParam;
    if (!psai || psai->cbSize != sizeof(SHACTIVATEINFO) || !IsWindow(hwnd)) return FALSE;
    if (wParam == SETTINGCHANGE_RESET && !(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
        RECT r = WorkArea(true);
        MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    return TRUE;
}

}  // extern "C"
