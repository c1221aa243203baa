// The built-in window classes: dialog, static, button, edit, combo box, progress bar, tab strip
// and menu bar. A tap reaches a control as WM_LBUTTONDOWN and WM_LBUTTONUP on its own thread.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "ce/gdi.h"
#include "ce/input.h"
#include "ce/kernel.h"
#include "ce/resource.h"
#include "commctrl.h"
#include "hostce/gdi.h"
#include "window_state.h"

namespace hostce::win {
namespace {

// Implements the window procedures of the built-in controls and registers their classes. A
// procedure finds its window's shared state and changes it under Lock; the helpers above the
// procedures hold the steps that several messages share, such as Click or SelectEntry.
// Notifications go to the parent after the scoped lock has ended, because a parent's handler may
// well send messages back to the control. State is changed before the notification that reports
// it, so the handler reads the new value.
void Resize(HWND hwnd, int width, int height) {
    // The flags make SetWindowPos ignore the zero position and the null insert-after window, so
    // only the size changes.
    SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A bitmap or icon static takes the size of its image, unless it centres the image in the
// size it was given or scales the image to it.
void FitToImage(HWND hwnd, HANDLE image) {
    DWORD style = StyleOf(hwnd);
    DWORD type = style & SS_TYPEMASK;
    // A null image also leaves the size alone, so taking the image away does not collapse the
    // control.
    if ((type != SS_BITMAP && type != SS_ICON) || (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL)) || !image) return;
    if (auto bitmap = hostce::DescribeBitmap(static_cast<HBITMAP>(image)))
        Resize(hwnd, bitmap->width, bitmap->height);
    else if (auto icon = hostce::DescribeIcon(static_cast<HICON>(image)))
        Resize(hwnd, icon->width, icon->height);
}

// A drop-down combo box shows one line, its selection field: the text of its font (the
// 8-point dialog font's 11 pixels until it gets one) with the field's edge and margins.
constexpr int kDialogFontHeight = 11;
// Added to the text height: with the default font the field is 11 + 10 = 21 pixels high.
constexpr int kComboFieldMargins = 10;

constexpr DWORD kComboTypeMask = 3;  // CBS_SIMPLE, CBS_DROPDOWN or CBS_DROPDOWNLIST

// CBS_SIMPLE is left out because its list is not a drop-down one, so such a box keeps the height
// it was created with.
bool HasDropDownList(HWND hwnd) {
    DWORD type = StyleOf(hwnd) & kComboTypeMask;
    return type == CBS_DROPDOWN || type == CBS_DROPDOWNLIST;
}

void FitComboField(HWND hwnd, HFONT font) {
    int text_height = kDialogFontHeight;
    // A font height may be negative, which in GDI means character height rather than cell height,
    // so the sign is dropped: -16 gives a field of 16 + 10 = 26 pixels. An unknown font or a
    // height of 0 keeps the default.
    if (auto f = hostce::DescribeFont(font); f && f->height) text_height = std::abs(f->height);
    RECT r;
    GetWindowRect(hwnd, &r);
    Resize(hwnd, r.right - r.left, text_height + kComboFieldMargins);
}

// WM_SETFONT/WM_GETFONT for every control; true when the message was one of them.
bool HandleFont(const WindowPtr& w, UINT msg, WPARAM wparam, LRESULT* result) {
    auto lock = Lock();
    if (msg == WM_SETFONT) {
        w->font = reinterpret_cast<HFONT>(wparam);
        *result = 0;
        return true;
    }
    if (msg == WM_GETFONT) {
        *result = LRESULT(w->font);
        return true;
    }
    return false;
}

// Stores the state as given and notifies nobody; BN_CLICKED comes from Click alone, so a program
// that sets a check itself gets no click back.
void SetCheck(const WindowPtr& w, int check) {
    auto lock = Lock();
    w->control.check = check;
    w->needs_paint = true;
}

// Auto radio buttons of one group: from the nearest WS_GROUP control at or before the button
// up to the next WS_GROUP control.
void CheckInRadioGroup(HWND button) {
    HWND parent = GetParent(button);
    std::vector<HWND> siblings;
    {
        auto lock = Lock();
        // The child list is copied so that the lock is not held while BM_SETCHECK is sent to the
        // siblings below.
        if (auto p = FindLocked(parent)) siblings = p->children;
    }
    auto self = std::find(siblings.begin(), siblings.end(), button);
    // Reached when the button has no parent in the window table or is no longer among its
    // children; nothing is checked then.
    if (self == siblings.end()) return;
    auto first = self;
    while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
    for (auto it = first; it != siblings.end(); ++it) {
        // The first control normally carries WS_GROUP itself, so it must not end the loop. With
        // children A (WS_GROUP), B, C, D (WS_GROUP), a click on C walks back to A, visits A, B and
        // C, and stops at D.
        if (it != first && (StyleOf(*it) & WS_GROUP)) break;
        if ((StyleOf(*it) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SendMessageW(*it, BM_SETCHECK, *it == button ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

// What a completed press does, shared by the mouse and the Space key. The automatic types change
// their own check state first, so the parent finds the new state when BN_CLICKED arrives.
// BS_CHECKBOX, BS_RADIOBUTTON and BS_3STATE only notify, leaving the change to the parent.
void Click(HWND button) {
    DWORD type = StyleOf(button) & BS_TYPEMASK;
    if (type == BS_GROUPBOX) return;
    if (type == BS_AUTOCHECKBOX) {
        SendMessageW(button, BM_SETCHECK, SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTO3STATE) {
        // Cycles unchecked (0), checked (1), indeterminate (2) and back to unchecked, as (2 + 1) %
        // 3 is 0.
        SendMessageW(button, BM_SETCHECK, (SendMessageW(button, BM_GETCHECK, 0, 0) + 1) % 3, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
        CheckInRadioGroup(button);
    }
    NotifyParent(button, BN_CLICKED);
}

// Combo box: the drop-down list opening and closing, with their notifications.
void OpenList(const WindowPtr& w) {
    {
        auto lock = Lock();
        // Testing and setting the flag under one lock gives a single CBN_DROPDOWN per opening, and
        // lets callers ask for an open list without checking whether it is open already.
        if (w->control.dropped) return;
        w->control.dropped = true;
    }
    NotifyParent(w->handle, CBN_DROPDOWN);
}

void CloseList(const WindowPtr& w, bool ok) {
    {
        auto lock = Lock();
        // A closed list sends nothing, so losing the focus can call this unconditionally.
        if (!w->control.dropped) return;
        w->control.dropped = false;
    }
    // The verdict on the selection goes out before CBN_CLOSEUP, the order in which the platform
    // reports them.
    NotifyParent(w->handle, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    NotifyParent(w->handle, CBN_CLOSEUP);
}

// Makes an entry current and copies its text into the window text. It sends no notification, as
// CB_SETCURSEL must not; the paths that stand for user input send CBN_SELCHANGE themselves.
LRESULT SelectEntry(const WindowPtr& w, WPARAM index) {
    auto lock = Lock();
    auto& c = w->control;
    // An index of -1 becomes a huge WPARAM and lands here too, which is how a program clears the
    // selection; CB_ERR is then the expected answer.
    if (index >= c.items.size()) {
        c.selection = CB_ERR;
        w->text.clear();
        return CB_ERR;
    }
    c.selection = int(index);
    w->text = c.items[index];
    w->needs_paint = true;
    return LRESULT(index);
}

// Shared by CB_ADDSTRING and CB_INSERTSTRING; returns the index at which the entry ended up. An
// index of -1 appends, and other indexes outside the list are refused with CB_ERR.
LRESULT InsertEntry(const WindowPtr& w, int index, LPCWSTR text, bool sorted) {
    if (!text) text = u"";
    auto lock = Lock();
    auto& c = w->control;
    if (sorted) {
        auto key = Lowercase(text);
        // Finds the first entry greater than the new one, ignoring case, so equal entries keep
        // their order of arrival. Adding "banana" to "Apple", "Pear" gives index 1; with no
        // greater entry the result is the end of the list.
        index = int(std::find_if(c.items.begin(), c.items.end(), [&](auto& s) { return Lowercase(s) > key; }) -
                    c.items.begin());
    } else if (index < 0 || size_t(index) > c.items.size()) {
        if (index != -1) return CB_ERR;
        index = int(c.items.size());
    }
    c.items.insert(c.items.begin() + index, text);
    // item_data runs parallel to items, so each insertion or removal has to touch both at the same
    // index.
    c.item_data.insert(c.item_data.begin() + index, 0);
    // Keeps the same entry selected: with selection 2, an insertion at 1 makes it 3. No selection
    // is -1, below any valid index, and stays as it is.
    if (c.selection >= index) ++c.selection;
    return index;
}

// The entry a key picks in a list: CB_ERR when it picks none (or the one already picked).
int KeyedEntry(const WindowPtr& w, UINT msg, WPARAM key) {
    auto lock = Lock();
    const auto& c = w->control;
    int n = int(c.items.size());
    if (n == 0) return CB_ERR;
    int picked = CB_ERR;
    if (msg == WM_KEYDOWN && (key == VK_DOWN || key == VK_RIGHT))
        picked = c.selection < 0 ? 0 : std::min(c.selection + 1, n - 1);
    else if (msg == WM_KEYDOWN && (key == VK_UP || key == VK_LEFT))
        picked = c.selection < 0 ? 0 : std::max(c.selection - 1, 0);
    else if (msg == WM_CHAR && key > 0x20 && key < 0x7F) {
        char16_t wanted = Lowercase(std::u16string(1, char16_t(key)))[0];
        for (int k = 1; k <= n && picked == CB_ERR; ++k) {
            // Starts after the current entry and wraps round: with 4 entries and selection 2 the
            // order is 3, 0, 1, 2. Without a selection it begins at 0. Repeating a letter thus
            // steps through the entries that begin with it.
            int i = ((c.selection < 0 ? -1 : c.selection) + k) % n;
            if (!c.items[size_t(i)].empty() && Lowercase(c.items[size_t(i)].substr(0, 1))[0] == wanted) picked = i;
        }
    }
    // An arrow at either end, or a letter matching only the current entry, picks the same entry
    // again; reporting that as none saves the parent a needless CBN_SELCHANGE.
    return picked == c.selection ? CB_ERR : picked;
}

}  // namespace

void SetTemplateImage(HWND control, HINSTANCE instance, uint16_t resource) {
    WindowPtr w = Find(control);
    if (!w) return;
    {
        auto lock = Lock();
        // Recorded for a control of any class; only a static goes on to load the image.
        w->control.image_resource = resource;
    }
    if (!ClassNameIs(control, u"Static")) return;
    DWORD type = StyleOf(control) & SS_TYPEMASK;
    if (type == SS_BITMAP) {
        HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(resource));
        {
            auto lock = Lock();
            // This bitmap was loaded here rather than by the program, so the control remembers it
            // apart from its current image and deletes it on WM_NCDESTROY.
            w->control.owned_bitmap = bitmap;
        }
        SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap));
    } else if (type == SS_ICON) {
        // Not recorded as owned: icons from LoadIcon are shared and must not be destroyed by their
        // user.
        SendMessageW(control, STM_SETICON, WPARAM(LoadIconW(instance, MAKEINTRESOURCEW(resource))), 0);
    }
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WindowPtr w = Find(hwnd);
    if (!w) return 0;
    LRESULT font_result;
    if (HandleFont(w, msg, wparam, &font_result)) return font_result;
    switch (msg) {
    case STM_SETIMAGE:
    case STM_SETICON: {
        // The two messages carry the handle in different parameters: STM_SETICON in wparam,
        // STM_SETIMAGE in lparam with the image type in wparam.
        HANDLE image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wparam : WPARAM(lparam));
        HANDLE old;
        {
            auto lock = Lock();
            // The previous image goes back to the sender, who remains responsible for freeing its
            // own.
            old = std::exchange(w->control.image, image);
            w->needs_paint = true;
        }
        FitToImage(hwnd, image);
        return LRESULT(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: {
        auto lock = Lock();
        return LRESULT(w->control.image);
    }
    case WM_LBUTTONDOWN:
        if (StyleOf(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (StyleOf(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
        return 0;
    case WM_NCDESTROY: {
        HBITMAP bitmap;
        {
            auto lock = Lock();
            // Only the bitmap loaded for the template is released; an image set by the program is
            // left to it. The exchange clears the field, so the handle cannot be deleted twice.
            bitmap = std::exchange(w->control.owned_bitmap, nullptr);
        }
        if (bitmap) DeleteObject(bitmap);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WindowPtr w = Find(hwnd);
    if (!w) return 0;
    LRESULT font_result;
    if (HandleFont(w, msg, wparam, &font_result)) return font_result;
    // Read anew for each message, since BM_SETSTYLE can turn the button into another type.
    DWORD type = StyleOf(hwnd) & BS_TYPEMASK;
    bool checkable = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
                     type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
    switch (msg) {
    case BM_GETCHECK: {
        auto lock = Lock();
        return checkable ? w->control.check : BST_UNCHECKED;
    }
    case BM_SETCHECK:
        if (checkable) SetCheck(w, int(wparam) & 3);
        return 0;
    case BM_GETSTATE: {
        auto lock = Lock();
        return w->control.check;
    }
    case BM_SETSTYLE:
        // Button styles live in the low 16 bits and the WS_ styles above them, so only the low
        // half is replaced: 0x50010003 with a wparam of 0 becomes 0x50010000.
        SetWindowLongW(hwnd, GWL_STYLE, LONG((StyleOf(hwnd) & ~0xFFFFu) | (wparam & 0xFFFF)));
        return 0;
    case BM_CLICK:
        // Sent as messages rather than calling Click directly, so a subclassed button sees the
        // press and the focus moves as with a real tap.
        SendMessageW(hwnd, WM_LBUTTONDOWN, 0, 0);
        SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
        return 0;
    case WM_LBUTTONDOWN:
        if (type != BS_GROUPBOX) SetFocus(hwnd);
        return 0;
    case WM_LBUTTONUP:
        // The click happens on release; no earlier WM_LBUTTONDOWN is required and the position is
        // not looked at.
        Click(hwnd);
        return 0;
    case WM_KEYUP:
        // Space pressed on a button is a click (the dialog manager leaves the key to it).
        if (wparam == VK_SPACE) Click(hwnd);
        return 0;
    case WM_SETFOCUS:
        if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WindowPtr w = Find(hwnd);
    if (!w) return 0;
    LRESULT font_result;
    if (HandleFont(w, msg, wparam, &font_result)) return font_result;
    switch (msg) {
    case WM_SETTEXT: {
        // The text is stored first, so that a parent reading it from its EN_CHANGE handler gets
        // the new text.
        LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
        // The platform leaves EN_CHANGE out when a multi-line edit gets its text this way.
        if (!(StyleOf(hwnd) & ES_MULTILINE)) NotifyParent(hwnd, EN_CHANGE);
        return r;
    }
    case EM_REPLACESEL: {
        {
            auto lock = Lock();
            // No selection is tracked, so the text is appended, just as typed characters are.
            // ES_READONLY is not consulted: it stops typing, not the program.
            if (lparam) w->text += reinterpret_cast<LPCWSTR>(lparam);
        }
        NotifyParent(hwnd, EN_CHANGE);
        return 0;
    }
    case EM_SETREADONLY:
        SetWindowLongW(hwnd, GWL_STYLE, LONG(wparam ? (StyleOf(hwnd) | ES_READONLY) : (StyleOf(hwnd) & ~ES_READONLY)));
        return TRUE;
    case EM_GETLINECOUNT: {
        auto lock = Lock();
        // Empty text counts as one line, and "a\r\nb" as two.
        return 1 + std::count(w->text.begin(), w->text.end(), u'\n');
    }
    case EM_SETSEL:
    case EM_LIMITTEXT:
        return 0;
    case WM_CHAR: {
        // Typed characters go in at the end; Backspace takes the last one back.
        if (StyleOf(hwnd) & ES_READONLY) return 0;
        char16_t c = char16_t(wparam);
        {
            auto lock = Lock();
            // Backspace on empty text and unaccepted control characters return from inside this
            // block, so EN_CHANGE is sent only when the text has really changed. Carriage return
            // and line feed are accepted in a multi-line edit alone.
            if (c == u'\b') {
                if (w->text.empty()) return 0;
                w->text.pop_back();
            } else if (c >= 0x20 || ((StyleOf(hwnd) & ES_MULTILINE) && (c == u'\r' || c == u'\n'))) {
                w->text += c;
            } else {
                return 0;
            }
            w->needs_paint = true;
        }
        NotifyParent(hwnd, EN_CHANGE);
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_SETFOCUS:
        NotifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WindowPtr w = Find(hwnd);
    if (!w) return 0;
    LRESULT font_result;
    if (HandleFont(w, msg, wparam, &font_result)) {
        // The one-line field follows the height of its font, so a new font resizes the window.
        if (msg == WM_SETFONT && HasDropDownList(hwnd)) FitComboField(hwnd, reinterpret_cast<HFONT>(wparam));
        return font_result;
    }
    // Binding the reference needs no lock, but reading or writing the fields behind it does.
    auto& c = w->control;
    switch (msg) {
    case WM_CREATE:
        // The created height is the box with its list open; the window itself is one line.
        if (HasDropDownList(hwnd)) {
            {
                auto lock = Lock();
                // Has to be saved before FitComboField shrinks the window, after which the created
                // height can no longer be read from it.
                c.dropped_height = reinterpret_cast<const CREATESTRUCTW*>(lparam)->cy;
            }
            FitComboField(hwnd, nullptr);
        }
        return 0;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* out = reinterpret_cast<RECT*>(lparam);
        if (!out || !GetWindowRect(hwnd, out)) return FALSE;
        auto lock = Lock();
        // The height is 0 unless WM_CREATE saved one, and then the plain window rectangle is the
        // answer.
        if (c.dropped_height) out->bottom = out->top + c.dropped_height;
        return TRUE;
    }
    case CB_ADDSTRING:
        return InsertEntry(w, -1, reinterpret_cast<LPCWSTR>(lparam), (StyleOf(hwnd) & CBS_SORT) != 0);
    case CB_INSERTSTRING:
        return InsertEntry(w, int(wparam), reinterpret_cast<LPCWSTR>(lparam), false);
    case CB_DELETESTRING: {
        auto lock = Lock();
        if (wparam >= c.items.size()) return CB_ERR;
        c.items.erase(c.items.begin() + wparam);
        c.item_data.erase(c.item_data.begin() + wparam);
        // Deleting the selected entry leaves none selected; deleting an earlier one shifts the
        // index, so selection 3 becomes 2 when entry 1 goes.
        if (c.selection == int(wparam)) c.selection = CB_ERR;
        else if (c.selection > int(wparam)) --c.selection;
        return LRESULT(c.items.size());
    }
    case CB_GETCOUNT: {
        auto lock = Lock();
        return LRESULT(c.items.size());
    }
    case CB_GETCURSEL: {
        auto lock = Lock();
        return c.selection;
    }
    case CB_SETCURSEL:
        return SelectEntry(w, wparam);
    case CB_GETLBTEXT: {
        auto lock = Lock();
        auto* out = reinterpret_cast<LPWSTR>(lparam);
        if (wparam >= c.items.size() || !out) return CB_ERR;
        // The platform's contract: the buffer holds CB_GETLBTEXTLEN + 1 characters.
        std::copy(c.items[wparam].begin(), c.items[wparam].end(), out);
        out[c.items[wparam].size()] = 0;
        return LRESULT(c.items[wparam].size());
    }
    case CB_GETLBTEXTLEN: {
        auto lock = Lock();
        return wparam < c.items.size() ? LRESULT(c.items[wparam].size()) : CB_ERR;
    }
    case CB_FINDSTRINGEXACT: {
        auto lock = Lock();
        auto key = Lowercase(lparam ? reinterpret_cast<LPCWSTR>(lparam) : u"");
        size_t n = c.items.size();
        for (size_t k = 0; k < n; ++k) {
            // wparam is the entry to start after: -1 starts at 0, and 1 in a list of 3 searches 2,
            // 0, 1. With an empty list the loop does not run, so there is no division by zero.
            size_t i = (size_t(int(wparam) + 1) + k) % n;
            if (Lowercase(c.items[i]) == key) return LRESULT(i);
        }
        return CB_ERR;
    }
    case CB_RESETCONTENT: {
        auto lock = Lock();
        c.items.clear();
        c.item_data.clear();
        c.selection = CB_ERR;
        w->text.clear();
        return CB_OKAY;
    }
    case CB_GETITEMDATA: {
        auto lock = Lock();
        return wparam < c.item_data.size() ? c.item_data[wparam] : CB_ERR;
    }
    case CB_SETITEMDATA: {
        auto lock = Lock();
        if (wparam >= c.item_data.size()) return CB_ERR;
        c.item_data[wparam] = lparam;
        return TRUE;
    }
    case CB_SHOWDROPDOWN:
        if (wparam) OpenList(w);
        else CloseList(w, false);
        return TRUE;
    case CB_GETDROPPEDSTATE: {
        auto lock = Lock();
        return c.dropped;
    }
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        bool dropped;
        {
            auto lock = Lock();
            dropped = c.dropped;
        }
        if (dropped) CloseList(w, false);
        else OpenList(w);
        return 0;
    }
    case kMsgPickEntry: {
        // A user's pick: open the list (tapping the box), tap the entry.
        SetFocus(hwnd);
        // A successful pick from a closed list notifies in the order CBN_DROPDOWN, CBN_SELCHANGE,
        // CBN_SELENDOK, CBN_CLOSEUP. A list that is already open skips the first.
        OpenList(w);
        // A negative index stands for closing the list without picking; the selection stays as it
        // was.
        if (int(wparam) < 0) {
            CloseList(w, false);
            return 0;
        }
        if (SelectEntry(w, wparam) == CB_ERR) {
            CloseList(w, false);
            return CB_ERR;
        }
        NotifyParent(hwnd, CBN_SELCHANGE);
        CloseList(w, true);
        return LRESULT(wparam);
    }
    case WM_CHAR:
    case WM_KEYDOWN: {
        // A letter or digit picks the next entry that begins with it; the arrows the next or
        // the previous entry.
        int index = KeyedEntry(w, msg, wparam);
        if (index == CB_ERR) return 0;
        SelectEntry(w, WPARAM(index));
        NotifyParent(hwnd, CBN_SELCHANGE);
        return 0;
    }
    case WM_SETFOCUS:
        NotifyParent(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // The list closes as cancelled before the parent hears of the lost focus.
        CloseList(w, false);
        NotifyParent(hwnd, CBN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WindowPtr w = Find(hwnd);
    if (!w) return 0;
    LRESULT font_result;
    if (HandleFont(w, msg, wparam, &font_result)) return font_result;
    auto& c = w->control;
    // Held for the whole switch, as no progress message notifies the parent; the default branch
    // gives it up before calling DefWindowProcW.
    auto lock = Lock();
    // std::clamp needs its lower bound not to exceed the upper one, so a reversed range is treated
    // as the single value c.low.
    auto clamp = [&] { c.pos = std::clamp(c.pos, c.low, std::max(c.low, c.high)); };
    switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        // The old range is packed into 16 bits a side, so 0 to 100 returns 0x00640000 and wider
        // limits are cut off.
        LRESULT old = MAKELONG(c.low, c.high);
        if (msg == PBM_SETRANGE) {
            c.low = LOWORD(lparam);
            c.high = HIWORD(lparam);
        } else {
            c.low = int(wparam);
            c.high = int(lparam);
        }
        clamp();
        return old;
    }
    case PBM_GETRANGE: {
        if (auto* range = reinterpret_cast<PBRANGE*>(lparam)) *range = PBRANGE{c.low, c.high};
        // A nonzero wparam asks for the low limit, zero for the high one; the PBRANGE pointer may
        // be null.
        return wparam ? c.low : c.high;
    }
    case PBM_SETPOS: {
        int old = c.pos;
        c.pos = int(wparam);
        clamp();
        return old;
    }
    case PBM_DELTAPOS: {
        int old = c.pos;
        c.pos += int(wparam);
        clamp();
        return old;
    }
    case PBM_SETSTEP: {
        int old = c.step;
        c.step = int(wparam);
        return old;
    }
    case PBM_STEPIT: {
        // Past the end the bar starts over from the beginning.
        int old = c.pos;
        c.pos += c.step;
        int span = c.high - c.low;
        // Wraps by the excess over the range: with 0 to 100, position 95 and step 10 reach 105 and
        // end at 5. The next line does the same downwards, where 5 and step -10 end at 95. An
        // empty range is skipped to avoid a division by zero.
        if (span > 0 && c.pos > c.high) c.pos = c.low + (c.pos - c.low) % span;
        if (span > 0 && c.pos < c.low) c.pos = c.high - (c.low - c.pos) % span;
        return old;
    }
    case PBM_GETPOS:
        return c.pos;
    default:
        lock.unlock();
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

LRESULT CALLBACK TabProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WindowPtr w = Find(hwnd);
    if (!w) return 0;
    if (msg != kMsgSelectTab) return DefWindowProcW(hwnd, msg, wparam, lparam);
    HWND parent;
    int id;
    {
        auto lock = Lock();
        // Choosing the current tab or one that does not exist returns before any notification is
        // sent.
        if (wparam >= w->control.items.size() || int(wparam) == w->control.tab_selection) return FALSE;
        parent = w->parent;
        id = w->id;
    }
    NMHDR changing{hwnd, UINT_PTR(id), TCN_SELCHANGING};
    // A nonzero answer to TCN_SELCHANGING is the parent's veto, and the old tab stays selected.
    if (SendMessageW(parent, WM_NOTIFY, WPARAM(id), LPARAM(&changing))) return FALSE;
    {
        auto lock = Lock();
        // Changed between the two notifications: during TCN_SELCHANGING the parent still sees the
        // old tab, during TCN_SELCHANGE the new one.
        w->control.tab_selection = int(wparam);
    }
    NMHDR change{hwnd, UINT_PTR(id), TCN_SELCHANGE};
    SendMessageW(parent, WM_NOTIFY, WPARAM(id), LPARAM(&change));
    return TRUE;
}

LRESULT CALLBACK MenuBarProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Called with the lock held.
void RegisterSystemClasses() {
    struct Entry {
        const char16_t* name;
        WNDPROC proc;
    };
    static const Entry entries[] = {
        {u"#32770", DialogWindowProc},   {u"Static", StaticProc},           {u"Button", ButtonProc},
        {u"Edit", EditProc},             {u"ComboBox", ComboBoxProc},       {u"msctls_progress32", ProgressProc},
        {u"SysTabControl32", TabProc},   {u"menu_worker", MenuBarProc},
    };
    // Entries are appended without looking for duplicates, so a second call on the same list would
    // register each class again.
    for (const auto& e : entries) {
        auto c = std::make_shared<WindowClass>();
        c->name = e.name;
        c->wc.lpfnWndProc = e.proc;
        c->system = true;
        S().classes.push_back(c);
    }
}

}  // namespace hostce::win
