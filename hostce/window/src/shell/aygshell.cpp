// Windows Mobile shell helpers: menu bars, full-screen dialogs and their title bar buttons,
// activation and setting-change handling, and the common controls' initialisation.
#include <aygshell.h>
#include <commctrl.h>

#include "ce/kernel.h"
#include "hostce/faults.h"
#include "hostce/window.h"
#include "window/window_state.h"

using namespace hostce::win;
using hostce::window::kMenuBarHeight;
using hostce::window::kTaskbarHeight;

namespace {

// The device's 32-bit structure sizes, accepted beside the host's own.
constexpr DWORD kDeviceMenuBarInfoSize = 36;
constexpr DWORD kDeviceActivateInfoSize = 12;

// Right and bottom are exclusive, so callers turn the rectangle into a size by subtracting its
// edges. The top stays below the taskbar in both cases; only the bottom depends on the menu bar.
RECT WorkArea(bool leave_menu_bar) {
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    return RECT{0, kTaskbarHeight, w, h - (leave_menu_bar ? kMenuBarHeight : 0)};
}

// Scans the whole window table under the lock, since nothing links an owner to its bar. The alive
// test skips windows that are already destroyed but still listed. Visibility is not looked at, so
// a bar made with SHCMBF_HIDDEN counts too.
bool HasMenuBar(HWND owner) {
    auto lock = Lock();
    for (auto& [value, w] : S().windows)
        if (w->alive && w->kind == Kind::MenuBar && w->owner == owner) return true;
    return false;
}

}  // namespace

EXTERN_C BOOL WINAPI SHInitExtraControls(void) { return TRUE; }

EXTERN_C void WINAPI InitCommonControls(void) {}

EXTERN_C BOOL WINAPI InitCommonControlsEx(LPINITCOMMONCONTROLSEX lpInitCtrls) {
    return lpInitCtrls && lpInitCtrls->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

EXTERN_C BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* pmbi) {
    if (!pmbi || (pmbi->cbSize != sizeof(SHMENUBARINFO) && pmbi->cbSize != kDeviceMenuBarInfoSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared before the first later failure, so a caller that ignores the result does not go on
    // with an old handle.
    pmbi->hwndMB = nullptr;
    uint32_t error = 0;
    if (hostce::ShouldFail("SHCreateMenuBar", &error)) {
        // An injected failure without a code of its own is reported as lack of memory.
        SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (pmbi->hwndParent && !IsWindow(pmbi->hwndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only empty bars: the system asks for nothing else.
    if (!(pmbi->dwFlags & SHCMBF_EMPTYBAR)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    DWORD style = WS_POPUP | ((pmbi->dwFlags & SHCMBF_HIDDEN) ? 0 : WS_VISIBLE);
    // WS_EX_NOACTIVATE keeps a tap on the bar from taking activation away from the active window.
    // Kind::MenuBar is what HasMenuBar looks for when a window is refitted.
    pmbi->hwndMB = CreateWindowInternal(WS_EX_NOACTIVATE, u"menu_worker", u"", style, 0, h - kMenuBarHeight, w,
                                        kMenuBarHeight, pmbi->hwndParent, 0, pmbi->hInstRes, nullptr, Kind::MenuBar);
    return pmbi->hwndMB != nullptr;
}

EXTERN_C BOOL WINAPI SHInitDialog(PSHINITDLGINFO pshidi) {
    if (!pshidi) return FALSE;
    WindowPtr w = FindOrFail(pshidi->hDlg);
    if (!w || !w->dialog) return FALSE;
    // Without SHIDIM_FLAGS in the mask dwFlags is not read, and the call succeeds with the dialog
    // unchanged.
    if (!(pshidi->dwMask & SHIDIM_FLAGS)) return TRUE;
    DWORD flags = pshidi->dwFlags;
    {
        // The lock covers only the button field and is released before SetWindowPos, which sends
        // messages to the dialog's own procedure.
        auto lock = Lock();
        if (flags & SHIDIF_DONEBUTTON) w->dialog->title_button = IDOK;
        else if (flags & SHIDIF_CANCELBUTTON) w->dialog->title_button = IDCANCEL;
    }
    if (flags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR)) {
        // Only SHIDIF_SIZEDLG without SHIDIF_SIZEDLGFULLSCREEN leaves room for the menu bar.
        // SHIDIF_SIZEDLG with SHIDIF_SIZEDLGFULLSCREEN, or SHIDIF_FULLSCREENNOMENUBAR alone,
        // reaches the bottom of the screen.
        RECT r = WorkArea((flags & SHIDIF_SIZEDLG) && !(flags & SHIDIF_SIZEDLGFULLSCREEN));
        SetWindowPos(pshidi->hDlg, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

EXTERN_C BOOL WINAPI SHDoneButton(HWND hwndRequester, DWORD dwState) {
    WindowPtr w = FindOrFail(hwndRequester);
    if (!w || !w->dialog) return FALSE;
    auto lock = Lock();
    // SHDB_SHOW wins when both bits are set; with neither, 0 removes the button.
    w->dialog->title_button = (dwState & SHDB_SHOW) ? IDOK : (dwState & SHDB_SHOWCANCEL) ? IDCANCEL : 0;
    return TRUE;
}

EXTERN_C BOOL WINAPI SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* psai, DWORD) {
    if (!psai || (psai->cbSize != sizeof(SHACTIVATEINFO) && psai->cbSize != kDeviceActivateInfoSize)) return FALSE;
    if (!IsWindow(hwnd)) return FALSE;
    // The high word of wParam carries the minimized state, so only the low word tells activation
    // from deactivation.
    psai->fActive = LOWORD(wParam) != WA_INACTIVE;
    return TRUE;
}

// The SHACTIVATEINFO is only checked for its size here; nothing in it is read further or changed.
EXTERN_C BOOL WINAPI SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* psai) {
    if (!psai || (psai->cbSize != sizeof(SHACTIVATEINFO) && psai->cbSize != kDeviceActivateInfoSize)) return FALSE;
    WindowPtr w = Find(hwnd);
    if (!w) return FALSE;
    // After a screen turn the shell fits a top-level window to the new screen, above its menu bar.
    if (wParam == SETTINGCHANGE_RESET && !(w->style & WS_CHILD)) {
        RECT r = WorkArea(HasMenuBar(hwnd));
        MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    return TRUE;
}
