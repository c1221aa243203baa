// The dialog manager's keyboard: Tab and Shift+Tab move the focus among the controls that are
// tab stops (into child dialogs such as a sheet's pages), Enter presses the focused push
// button or else the default one (IDOK), Escape is Cancel; every other key goes to the control
// with the focus, with its character.
#include <algorithm>

#include "ce/input.h"
#include "window_state.h"

namespace hostce::win {
namespace {

// A child window counts as a nested dialog when it has dialog state of its own and either
// DS_CONTROL or WS_EX_CONTROLPARENT. CollectTabStops then lists its controls in place of the
// window itself.
bool IsChildDialog(HWND hwnd) {
    auto lock = Lock();
    auto w = FindLocked(hwnd);
    return w && w->dialog && (w->style & WS_CHILD) &&
           ((w->style & DS_CONTROL) || (w->ex_style & WS_EX_CONTROLPARENT));
}

// In tab order; `keep` stays in the list even when it no longer shows or is disabled.
void CollectTabStops(HWND parent, std::vector<HWND>* out, HWND keep = nullptr) {
    // The list is copied so that the walk runs without the lock: IsChildDialog and the recursive
    // call take it again, and the tree may change meanwhile.
    std::vector<HWND> children;
    {
        auto lock = Lock();
        if (auto p = FindLocked(parent)) children = p->children;
    }
    for (HWND c : children) {
        // A hidden or disabled child dialog is skipped together with everything inside it.
        if (c != keep && (!IsWindowVisible(c) || !IsWindowEnabled(c))) continue;
        if (IsChildDialog(c)) {
            CollectTabStops(c, out, keep);
            continue;
        }
        if (c == keep || (StyleOf(c) & WS_TABSTOP)) out->push_back(c);
    }
}

bool IsPushButton(HWND hwnd) {
    if (!ClassNameIs(hwnd, u"Button")) return false;
    DWORD type = StyleOf(hwnd) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool Within(HWND dialog, HWND hwnd) { return hwnd && (hwnd == dialog || IsChild(dialog, hwnd)); }

void MoveFocus(HWND dialog, bool backwards) {
    auto stops = TabStops(dialog);
    if (stops.empty()) return;
    HWND focus = GetFocus();
    auto it = std::find(stops.begin(), stops.end(), focus);
    size_t n = stops.size(), next;
    // Adding n - 1 steps back without going below zero in unsigned arithmetic: with four stops and
    // the focus on the first, (0 + 3) % 4 gives 3, the last. A focus outside the list starts at
    // the last stop going backwards, else at the first.
    if (it == stops.end()) next = backwards ? n - 1 : 0;
    else next = (size_t(it - stops.begin()) + (backwards ? n - 1 : 1)) % n;
    SetFocus(stops[next]);
}

void PressEnter(HWND dialog) {
    HWND focus = GetFocus();
    if (Within(dialog, focus) && IsPushButton(focus)) {
        NotifyParent(focus, BN_CLICKED);
        return;
    }
    // The command is sent even when the dialog has no IDOK control; lParam is then null.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
}

}  // namespace

std::vector<HWND> TabStops(HWND dialog) {
    std::vector<HWND> stops;
    CollectTabStops(dialog, &stops);
    return stops;
}

void FollowActivation(HWND dialog, WPARAM wparam) {
    WindowPtr w = Find(dialog);
    if (!w || !w->dialog) return;
    HWND focus = GetFocus();
    if (LOWORD(wparam) == WA_INACTIVE) {
        // The dialog itself does not count as a place to remember, so an earlier saved control
        // stays when the focus is not on a descendant.
        if (focus && IsChild(dialog, focus)) {
            auto lock = Lock();
            w->dialog->saved_focus = focus;
        }
        return;
    }
    HWND saved;
    {
        auto lock = Lock();
        saved = w->dialog->saved_focus;
    }
    // The remembered control may have been destroyed, hidden or disabled since, so it is checked
    // again before it gets the focus back.
    if (saved && IsChild(dialog, saved) && IsWindowVisible(saved) && IsWindowEnabled(saved)) {
        SetFocus(saved);
        return;
    }
    if (Within(dialog, focus)) return;
    auto stops = TabStops(dialog);
    if (!stops.empty()) SetFocus(stops.front());
}

void MoveFocusFrom(HWND leaving) {
    HWND focus = GetFocus();
    if (!focus || (focus != leaving && !IsChild(leaving, focus))) return;
    // The search starts from the top-level window, so the focus can leave a nested dialog for a
    // control outside it.
    HWND top = focus;
    while ((StyleOf(top) & WS_CHILD) && GetParent(top)) top = GetParent(top);
    std::vector<HWND> order;
    CollectTabStops(top, &order, focus);
    auto at = std::find(order.begin(), order.end(), focus);
    HWND next = nullptr;
    // Each other entry is tried once, wrapping round: with five entries and the focus at 3, the
    // order is 4, 0, 1, 2. If none will do, next stays null and SetFocus is called with null.
    for (size_t k = 1; at != order.end() && k < order.size() && !next; ++k) {
        HWND candidate = order[(size_t(at - order.begin()) + k) % order.size()];
        if (candidate != leaving && !IsChild(leaving, candidate) && IsWindowVisible(candidate) &&
            IsWindowEnabled(candidate))
            next = candidate;
    }
    SetFocus(next);
}

}  // namespace hostce::win

using namespace hostce::win;

EXTERN_C BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
    if (!lpMsg || !IsWindow(hDlg)) return FALSE;
    // FALSE leaves the message to the caller; after TRUE it has been dealt with here and must not
    // be dispatched again.
    if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)) return FALSE;
    if (lpMsg->message == WM_KEYDOWN) {
        switch (lpMsg->wParam) {
        case VK_TAB:
            MoveFocus(hDlg, KeyIsDown(VK_SHIFT));
            return TRUE;
        case VK_RETURN:
            PressEnter(hDlg);
            return TRUE;
        case VK_ESCAPE:
            SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(hDlg, IDCANCEL)));
            return TRUE;
        default:
            TranslateMessage(lpMsg);
            break;
        }
    }
    if (lpMsg->message == WM_CHAR && (lpMsg->wParam == u'\t' || lpMsg->wParam == u'\r' || lpMsg->wParam == 0x1B))
        return TRUE;  // the dialog manager's own keys make no characters for the controls
    DispatchMessageW(lpMsg);
    return TRUE;
}
