// Dialogs: creation from templates, the dialog manager's default handling, modal loops, and
// the dialog item helpers.
//
// Dialog units: the template's font decides the base units. The host uses fixed metrics of
// an 8-point sans-serif dialog font at 96 dpi, 6 x 13 pixels, scaled linearly with the point
// size (no font is measured), so layouts are the same on every machine.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/resource.h"
#include "hostce/device_dir.h"
#include "hostce/resources.h"
#include "hostce/window.h"
#include "window_state.h"

namespace hostce::win {
namespace {

// The defaulted comparison orders by instance and then id, which is the ordering std::map needs
// for its keys.
struct TemplateKey {
    uintptr_t instance;
    uint16_t id;
    auto operator<=>(const TemplateKey&) const = default;
};

// The map is made on first use, and the reset handler is registered in the same step, so it is
// registered once. A reset empties the map but keeps the object, so the reference stays valid.
// Callers hold the lock while they use it.
std::map<TemplateKey, DialogTemplate>& Templates() {
    static auto* templates = [] {
        RegisterHostReset("dialog templates", [] {
            auto lock = Lock();
            Templates().clear();
        });
        return new std::map<TemplateKey, DialogTemplate>;
    }();
    return *templates;
}

// Working in double keeps the product from overflowing int. Halves round away from zero: 7 * 6 / 4
// is 10.5 and gives 11, while -7 gives -11.
int MulDivRound(int value, int numerator, int denominator) {
    return int(std::lround(double(value) * numerator / denominator));
}

std::u16string ItemClassName(const NameOrOrdinal& cls) {
    switch (cls.ordinal) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: return cls.name;
    }
}

// Messages whose dialog procedure result is the message's result, not DWL_MSGRESULT.
bool ReturnsProcResult(UINT msg) {
    // The range test works because the WM_CTLCOLOR messages have consecutive numbers, from MSGBOX
    // to STATIC.
    return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC);
}

// Tests the control's own style bits, not IsWindowVisible: the dialog is still hidden when this
// runs, so a test that includes the parents would reject every control. Only direct children are
// looked at; nested dialogs are not entered.
HWND FirstTabStop(HWND dialog) {
    std::vector<HWND> children;
    {
        auto lock = Lock();
        if (auto d = FindLocked(dialog)) children = d->children;
    }
    for (HWND c : children) {
        DWORD style = DWORD(GetWindowLongW(c, GWL_STYLE));
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return c;
    }
    return nullptr;
}

}  // namespace

bool LoadDialogTemplate(HINSTANCE instance, LPCWSTR name, DialogTemplate* out) {
    if (!LoadTemplateBytes(instance, name, out)) return false;
    // A template loaded by a string name has no number to report, so its id is 0.
    out->resource_id = IS_INTRESOURCE(name) ? uint16_t(uintptr_t(name)) : 0;
    return true;
}

// A template registered through RegisterDialogTemplate wins over the module's own resource of the
// same number. Names given as strings skip that lookup. The lock is released before the resource
// calls are made.
bool LoadTemplateBytes(HINSTANCE instance, LPCWSTR name, DialogTemplate* out) {
    if (IS_INTRESOURCE(name)) {
        auto lock = Lock();
        auto& t = Templates();
        auto it = t.find(TemplateKey{uintptr_t(instance), uint16_t(uintptr_t(name))});
        if (it != t.end()) {
            *out = it->second;
            return true;
        }
    }
    HMODULE module = reinterpret_cast<HMODULE>(instance);
    HRSRC found = FindResourceW(module, name, RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return false;  // the resource calls set the error
    return ParseTemplateOrFail(bytes, SizeofResource(module, found), out);
}

// Null, empty and unparsable templates all end the same way, with ERROR_INVALID_DATA as the last
// error.
bool ParseTemplateOrFail(const void* bytes, size_t size, DialogTemplate* out) {
    if (!bytes || !size || !ParseDialogTemplate(bytes, size, out)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

// Builds the dialog hidden, in a fixed order: window, font, controls, WM_INITDIALOG, focus, and
// then showing it if it is modeless. Returns null when creation fails or when the dialog is
// destroyed during its own initialisation.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
                              bool modal, DWORD extra_style, DWORD removed_style, const RECT* place) {
    DWORD style = (t.style | extra_style) & ~removed_style;
    auto dialog = std::make_unique<DialogState>();
    dialog->proc = proc;
    dialog->template_id = t.resource_id;
    // The point size scales both base units: 10 points give 6 * 10 / 8 = 7.5, rounded to 8, across
    // and 13 * 10 / 8 = 16.25, rounded to 16, down. Without DS_SETFONT, or with a size of 0, it is
    // 8 points.
    int points = (style & DS_SETFONT) && t.point_size ? t.point_size : 8;
    dialog->base_x = MulDivRound(hostce::window::kDialogBaseUnitX, points, 8);
    dialog->base_y = MulDivRound(hostce::window::kDialogBaseUnitY, points, 8);
    int bx = dialog->base_x, by = dialog->base_y;
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height, so 100 units across at a base of 6 are 150 pixels.
    int x = MulDivRound(t.x, bx, 4), y = MulDivRound(t.y, by, 8);
    int cx = MulDivRound(t.cx, bx, 4), cy = MulDivRound(t.cy, by, 8);
    if (!(style & WS_CHILD)) {
        RECT owner;
        // A top-level dialog's template position is relative to its owner's corner, while a child
        // dialog's stays relative to its parent and needs no shift.
        if (parent && GetWindowRect(parent, &owner)) {
            x += owner.left;
            y += owner.top;
        }
        // Centring is on the screen, not on the owner, and replaces the owner offset just added.
        if (style & DS_CENTER) {
            x = (GetSystemMetrics(SM_CXSCREEN) - cx) / 2;
            y = (GetSystemMetrics(SM_CYSCREEN) - cy) / 2;
        }
    }
    // The caller's rectangle is already in pixels and overrides the template's position and size,
    // centring included.
    if (place) {
        x = place->left;
        y = place->top;
        cx = place->right - place->left;
        cy = place->bottom - place->top;
    }
    std::u16string cls = t.window_class.name.empty() || t.window_class.ordinal ? u"#32770" : t.window_class.name;
    // WS_VISIBLE is held back so that the dialog is not seen while its controls are still being
    // made; the template's own bit is looked at again at the end.
    HWND hwnd = CreateWindowInternal(t.ex_style, cls, t.title, style & ~WS_VISIBLE, x, y, cx, cy, parent, 0, instance,
                                     nullptr, Kind::Dialog, std::move(dialog));
    if (!hwnd) return nullptr;
    HFONT font = nullptr;
    if (style & DS_SETFONT) {
        // The dialog's own font, made from the template and freed with the dialog.
        LOGFONTW lf{};
        // A negative height asks for the character height without internal leading. Eight points
        // are 8 * 96 / 72 = 10.67, rounded to 11, so lfHeight is -11.
        lf.lfHeight = -MulDivRound(points, 96, 72);
        lf.lfWeight = t.weight;
        lf.lfItalic = t.italic;
        lf.lfCharSet = t.charset;
        // At most LF_FACESIZE - 1 characters are copied, which leaves the zero from the
        // initialiser as the terminator.
        std::copy_n(t.typeface.begin(), std::min<size_t>(t.typeface.size(), LF_FACESIZE - 1), lf.lfFaceName);
        font = CreateFontIndirectW(&lf);
        {
            // Handing the font to the dialog state before the controls are made means that a
            // DestroyWindow after a failed control frees it too, through WM_NCDESTROY in
            // DefDlgProcW.
            auto lock = Lock();
            if (auto w = FindLocked(hwnd)) w->dialog->owned_font = font;
        }
        SendMessageW(hwnd, WM_SETFONT, WPARAM(font), 0);
    }
    for (const auto& item : t.items) {
        std::u16string item_class = ItemClassName(item.window_class);
        DWORD item_style = item.style | WS_CHILD, item_ex_style = item.ex_style;
        if (Lowercase(item_class) == u"edit" && (item_style & WS_BORDER)) {
            // Dialogs have the three-dimensional look: an edit box's border is a sunken edge.
            item_style &= ~WS_BORDER;
            item_ex_style |= WS_EX_CLIENTEDGE;
        }
        HWND child = CreateWindowInternal(item_ex_style, item_class, item.title.ordinal ? u"" : item.title.name,
                                          item_style, MulDivRound(item.x, bx, 4), MulDivRound(item.y, by, 8),
                                          MulDivRound(item.cx, bx, 4), MulDivRound(item.cy, by, 8), hwnd, int(item.id),
                                          instance, nullptr, Kind::Plain);
        if (!child) {
            // One control that cannot be created fails the whole dialog, unless the template has
            // DS_NOFAILCREATE; then the control is left out and the rest go on.
            if (!(style & DS_NOFAILCREATE)) {
                DestroyWindow(hwnd);
                return nullptr;
            }
            continue;
        }
        // A title given as an ordinal names an image resource, which is why the window text was
        // left empty above.
        if (item.title.ordinal) SetTemplateImage(child, instance, item.title.ordinal);
        SendMessageW(child, WM_SETFONT, WPARAM(font), 0);
    }
    HWND focus = FirstTabStop(hwnd);
    // The procedure returns nonzero to have the focus put on the control passed in wParam, and
    // zero when it has set the focus itself.
    BOOL set_focus = BOOL(SendMessageW(hwnd, WM_INITDIALOG, WPARAM(focus), param));
    if (!IsWindow(hwnd)) return nullptr;  // destroyed by its own initialisation
    if (set_focus && !(style & WS_CHILD) && focus && IsWindow(focus)) SetFocus(focus);
    bool ended;
    {
        auto lock = Lock();
        auto w = FindLocked(hwnd);
        // The procedure may call EndDialog during WM_INITDIALOG. The window then still exists but
        // must not be shown.
        ended = w && w->dialog->ended;
    }
    // A modal dialog is left hidden here; RunModalDialog shows it after disabling the owner.
    if ((t.style & WS_VISIBLE) && !modal && !ended) ShowWindow(hwnd, SW_SHOWNORMAL);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND TopLevelOwner(HWND hwnd) {
    while (hwnd && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) hwnd = GetParent(hwnd);
    return hwnd;
}

int RunModalDialog(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
    // The parent may be a control or a page; its top-level window is the one that has to be
    // disabled.
    HWND owner = TopLevelOwner(parent);
    HWND hwnd = CreateDialogFromTemplate(instance, t, owner, proc, param, true);
    // Holding the WindowPtr keeps the state readable after the window is destroyed, which the
    // ended test and the result below rely on.
    WindowPtr w = Find(hwnd);
    if (!w) return -1;
    // An owner that was already disabled, for instance by another modal dialog, is not touched and
    // so stays disabled afterwards.
    bool disabled_owner = owner && IsWindowEnabled(owner);
    auto ended = [&] {
        auto lock = Lock();
        return !w->alive || w->dialog->ended;
    };
    if (disabled_owner) EnableWindow(owner, FALSE);
    if (!ended()) ShowWindow(hwnd, SW_SHOWNORMAL);
    RunModalLoop(ended, hwnd);
    int result;
    {
        auto lock = Lock();
        // A dialog destroyed without EndDialog has no result of its own and returns -1.
        result = w->dialog->ended ? w->dialog->end_result : -1;
    }
    // The owner is enabled before the dialog is destroyed, because a disabled window cannot take
    // the activation that the dialog gives up.
    if (disabled_owner && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return result;
}

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefDlgProcW(hwnd, msg, wparam, lparam);
}

}  // namespace hostce::win

using namespace hostce::win;

// The dialog procedure sees each message first, and the defaults below run only if it returns
// FALSE.
EXTERN_C LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    WindowPtr w = Find(hDlg);
    if (!w || !w->dialog) return DefWindowProcW(hDlg, Msg, wParam, lParam);
    DLGPROC proc;
    {
        auto lock = Lock();
        // The procedure is copied out so that it runs without the lock. The result is cleared for
        // each message, so a handled message that sets no DWL_MSGRESULT returns 0. A message sent
        // to the same dialog from inside the procedure clears it as well, so a result has to be
        // set after such a send.
        proc = w->dialog->proc;
        w->dialog->msg_result = 0;
    }
    BOOL handled = proc ? proc(hDlg, Msg, wParam, lParam) : FALSE;
    // The font is deleted after the procedure has seen WM_NCDESTROY, so it is still usable there.
    // The exchange leaves null behind, so it cannot be deleted twice.
    if (Msg == WM_NCDESTROY) {
        HFONT font;
        {
            auto lock = Lock();
            font = std::exchange(w->dialog->owned_font, nullptr);
        }
        if (font) DeleteObject(font);
    }
    if (handled) {
        if (ReturnsProcResult(Msg)) return handled;
        auto lock = Lock();
        return w->alive ? w->dialog->msg_result : 0;
    }
    // The procedure may have destroyed the dialog and still returned FALSE; the defaults have no
    // window to work on then.
    if (!IsWindow(hDlg)) return 0;
    switch (Msg) {
    case WM_CLOSE: {
        // The dialog manager turns closing into the Cancel command, unless Cancel is disabled.
        // Posted, not sent: it runs once the message that closes has returned.
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        // A dialog without a Cancel control still gets the command, with a null lParam.
        if (!cancel || IsWindowEnabled(cancel)) PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(cancel));
        return 0;
    }
    case WM_ACTIVATE:
        FollowActivation(hDlg, wParam);
        return 0;
    case WM_SETFONT: {
        auto lock = Lock();
        w->dialog->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    }
    case WM_GETFONT: {
        auto lock = Lock();
        return LRESULT(w->dialog->font);
    }
    default:
        return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
}

EXTERN_C int WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                                    LPARAM dwInitParam) {
    hostce::DialogTemplate t;
    if (!LoadDialogTemplate(hInstance, lpTemplateName, &t)) return -1;
    return RunModalDialog(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

EXTERN_C int WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                            DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    hostce::DialogTemplate t;
    // A template in memory arrives without a length, so ResourceBytesFrom supplies it; a size of 0
    // makes the parse fail and the call return -1.
    if (!ParseTemplateOrFail(hDialogTemplate, hostce::ResourceBytesFrom(hDialogTemplate), &t)) return -1;
    return RunModalDialog(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

EXTERN_C HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    hostce::DialogTemplate t;
    if (!ParseTemplateOrFail(lpTemplate, hostce::ResourceBytesFrom(lpTemplate), &t)) return nullptr;
    return CreateDialogFromTemplate(hInstance, t, hWndParent, lpDialogFunc, dwInitParam, false);
}

EXTERN_C HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                        DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    hostce::DialogTemplate t;
    if (!LoadDialogTemplate(hInstance, lpTemplateName, &t)) return nullptr;
    return CreateDialogFromTemplate(hInstance, t, hWndParent, lpDialogFunc, dwInitParam, false);
}

// Only marks the dialog as ended and hides it; destroying it is left to RunModalDialog once its
// loop returns. For that reason the call is allowed inside WM_INITDIALOG or any other handler.
EXTERN_C BOOL WINAPI EndDialog(HWND hDlg, int nResult) {
    WindowPtr w = FindOrFail(hDlg);
    if (!w || !w->dialog) return FALSE;
    {
        // The flag and the result are set under one lock, so the modal loop cannot see the dialog
        // ended with an old result.
        auto lock = Lock();
        w->dialog->ended = true;
        w->dialog->end_result = nResult;
    }
    SetWindowPos(hDlg, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PostMessageW(hDlg, WM_NULL, 0, 0);  // wakes the modal loop if it waits
    return TRUE;
}

EXTERN_C BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
    WindowPtr w = FindOrFail(hDlg);
    if (!w || !w->dialog || !lpRect) return FALSE;
    // These are the units the dialog was laid out with, so the result matches its controls. At 6
    // by 13, a rectangle of 50 by 14 units from the origin becomes 75 by 23 pixels (14 * 13 / 8 =
    // 22.75).
    int bx = w->dialog->base_x, by = w->dialog->base_y;
    *lpRect = RECT{MulDivRound(lpRect->left, bx, 4), MulDivRound(lpRect->top, by, 8),
                   MulDivRound(lpRect->right, bx, 4), MulDivRound(lpRect->bottom, by, 8)};
    return TRUE;
}

// Width is in the low word and height in the high word. These are the unscaled units; a dialog
// with another font size needs MapDialogRect.
EXTERN_C LONG WINAPI GetDialogBaseUnits(void) {
    return MAKELONG(hostce::window::kDialogBaseUnitX, hostce::window::kDialogBaseUnitY);
}

EXTERN_C HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
    if (!FindOrFail(hDlg)) return nullptr;
    auto lock = Lock();
    // Direct children alone are searched, and when two share an id the first in child order is
    // returned.
    for (HWND c : FindLocked(hDlg)->children) {
        auto w = FindLocked(c);
        if (w && w->id == nIDDlgItem) return c;
    }
    lock.unlock();
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

EXTERN_C int WINAPI GetDlgCtrlID(HWND hWnd) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return 0;
    auto lock = Lock();
    return (w->style & WS_CHILD) ? w->id : 0;
}

EXTERN_C BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SetWindowTextW(item, lpString) : FALSE;
}

EXTERN_C UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    // The buffer is emptied first, so a missing control leaves an empty string and not the
    // caller's old contents.
    if (lpString && cchMax > 0) lpString[0] = 0;
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? UINT(GetWindowTextW(item, lpString, cchMax)) : 0;
}

// A missing control gives 0, which the caller cannot tell from a control that answered 0;
// GetLastError holds the difference.
EXTERN_C LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

EXTERN_C BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND item = GetDlgItem(hDlg, nIDButton);
    if (!item) return FALSE;
    SendMessageW(item, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

EXTERN_C UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    return UINT(SendDlgItemMessageW(hDlg, nIDButton, BM_GETCHECK, 0, 0));
}

// Ids in the range that have no control are passed over. For 10 to 12 with 11 chosen, the buttons
// are sent 0, 1, 0; a choice outside the range clears them all.
EXTERN_C BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    if (!FindOrFail(hDlg)) return FALSE;
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (HWND item = GetDlgItem(hDlg, id)) SendMessageW(item, BM_SETCHECK, id == nIDCheckButton, 0);
    return TRUE;
}

namespace hostce::window {

void RegisterDialogTemplate(HINSTANCE instance, uint16_t id, DialogTemplate dialog_template) {
    auto lock = Lock();
    // Registering the same instance and id again replaces the earlier template. Dialogs already
    // created are unaffected, since they were built from a copy.
    Templates()[TemplateKey{uintptr_t(instance), id}] = std::move(dialog_template);
}

}  // namespace hostce::window
