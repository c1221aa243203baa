// Property sheets: page handles, the modal sheet with its tab strip, page creation on first
// show, tab switching and closing.
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "ce/kernel.h"
#include "hostce/device_dir.h"
#include "ce/resource.h"
#include "hostce/faults.h"
#include "hostce/resources.h"
#include "hostce/shell.h"
#include "hostce/window.h"
#include "window/window_state.h"

using namespace hostce::win;

// A page handle: the caller's PROPSHEETPAGEW, copied, with its texts kept alive.
struct _PSP {
    // After CreatePropertySheetPageW, pszTitle and pszTemplate in here may point into the two
    // strings below. The object must therefore stay at one address: copying or moving it would
    // leave those pointers aimed at the old strings.
    PROPSHEETPAGEW page{};
    std::u16string title;
    std::u16string template_name;
};

namespace {

constexpr DWORD kDevicePageSize = 40;
constexpr DWORD kDeviceHeaderSize = 40;
constexpr int kTabStripId = 0x3020;
constexpr int kTabHeight = 26;

// Live page handles, so that stale or foreign handles are refused. Guarded by Lock().
std::set<HPROPSHEETPAGE>& Pages() {
    // The first call creates the set and registers its reset, once. The set lives on the heap and
    // is not freed, so it remains usable during process exit.
    static auto* pages = [] {
        hostce::RegisterHostReset("property sheet pages", [] {
            auto lock = Lock();
            // A reset frees the pages directly, without the PSPCB_RELEASE call that
            // DestroyPropertySheetPage makes.
            for (HPROPSHEETPAGE p : Pages()) delete p;
            Pages().clear();
        });
        return new std::set<HPROPSHEETPAGE>;
    }();
    return *pages;
}

// The headers of the PropertySheetW calls. Guarded by Lock().
std::vector<hostce::shell::SheetHeader>& Headers() {
    static auto* headers = [] {
        hostce::RegisterHostReset("property sheet headers", [] {
            auto lock = Lock();
            Headers().clear();
        });
        return new std::vector<hostce::shell::SheetHeader>;
    }();
    return *headers;
}

// Keeps plain values rather than the caller's texts and page array, which may be gone once
// PropertySheetW returns. Of the caption only its presence is noted.
void RecordHeader(const PROPSHEETHEADERW& h) {
    hostce::shell::SheetHeader header;
    header.size = h.dwSize;
    header.flags = h.dwFlags;
    header.parent = h.hwndParent;
    header.instance = h.hInstance;
    header.caption = h.pszCaption != nullptr;
    header.pages = h.nPages;
    header.start_page = h.nStartPage;
    header.callback = h.pfnCallback;
    auto lock = Lock();
    Headers().push_back(header);
}

// Looks the pointer value up without following it, so a stale or null handle can be asked about.
bool IsPage(HPROPSHEETPAGE page) {
    auto lock = Lock();
    return Pages().count(page) != 0;
}

// The window stays null until CreatePage makes it; the handle is owned by the sheet and released
// in PropertySheetW.
struct SheetPage {
    HPROPSHEETPAGE handle;
    HWND window = nullptr;
};

// Shared between the sheet window's extension and PropertySheetW, so the result can still be read
// after the window is destroyed. `current` is -1 until a page has been selected, `closed` ends the
// modal loop, and `result` is 1 for OK and 0 otherwise.
struct SheetState {
    std::vector<SheetPage> pages;
    int current = -1;
    int result = 0;
    bool closed = false;
    HWND tabs = nullptr;
    RECT page_area{};
};

// The kind is checked before the cast because the extension carries no type of its own. The result
// is also null for a sheet whose state has not been attached yet.
std::shared_ptr<SheetState> StateOf(HWND sheet) {
    auto lock = Lock();
    auto w = FindLocked(sheet);
    return w && w->kind == Kind::PropertySheet ? std::static_pointer_cast<SheetState>(w->extension) : nullptr;
}

// Sends a PSN_ notification to a page; returns the page's DWL_MSGRESULT.
LRESULT NotifyPage(HWND sheet, HWND page, UINT code) {
    // A page never shown, or already destroyed, answers 0, which callers take as consent.
    if (!page || !IsWindow(page)) return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = sheet;
    n.hdr.code = code;
    return SendMessageW(page, WM_NOTIFY, 0, LPARAM(&n));
}

bool LoadPageTemplate(const PROPSHEETPAGEW& psp, hostce::DialogTemplate* out) {
    if (psp.dwFlags & PSP_DLGINDIRECT)
        return ParseTemplateOrFail(psp.pResource, hostce::ResourceBytesFrom(psp.pResource), out);
    return LoadDialogTemplate(psp.hInstance, psp.pszTemplate, out);
}

// The dialog's creation parameter is the page's own PROPSHEETPAGEW, not a copy, so the handle must
// outlive the window.
HWND CreatePage(HWND sheet, SheetState& state, int index) {
    PROPSHEETPAGEW& psp = state.pages[size_t(index)].handle->page;
    hostce::DialogTemplate t;
    if (!LoadPageTemplate(psp, &t)) return nullptr;
    // As the platform does, a page is a hidden child control of the sheet, whatever its template says.
    HWND page = CreateDialogFromTemplate(psp.hInstance, t, sheet, psp.pfnDlgProc, LPARAM(&psp), false,
                                         WS_CHILD | DS_CONTROL,
                                         WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_DISABLED | DS_MODALFRAME,
                                         &state.page_area);
    // A failed creation stores null, so the next SelectPage for this index tries again.
    state.pages[size_t(index)].window = page;
    return page;
}

// Switches in a fixed order: create the page if needed, notify it, update the index and tab strip,
// hide the old page, show the new one. Returns false and changes nothing shown when the index is
// out of range, already current, or the page cannot be made.
bool SelectPage(HWND sheet, int index) {
    auto state = StateOf(sheet);
    if (!state || index < 0 || size_t(index) >= state->pages.size() || index == state->current) return false;
    HWND page = state->pages[size_t(index)].window;
    if (!page || !IsWindow(page)) page = CreatePage(sheet, *state, index);
    // Creating a page runs its dialog procedure, which may have closed the sheet in the meantime.
    if (!page || state->closed) return false;
    // Sent while the page is still hidden and `current` still names the old one, so
    // PSM_GETCURRENTPAGEHWND asked from the handler returns the previous page.
    NotifyPage(sheet, page, PSN_SETACTIVE);
    HWND old = state->current >= 0 ? state->pages[size_t(state->current)].window : nullptr;
    state->current = index;
    {
        auto lock = Lock();
        // Keeps the strip in step when the change did not come from a tap on a tab, as with
        // PSM_SETCURSEL or the start page.
        if (auto tabs = FindLocked(state->tabs)) tabs->control.tab_selection = index;
    }
    if (old && IsWindow(old)) ShowWindow(old, SW_HIDE);
    ShowWindow(page, SW_SHOW);
    // The page shown takes the focus, at its first tab stop.
    auto stops = TabStops(page);
    if (!stops.empty()) SetFocus(stops.front());
    return true;
}

// OK (apply) or Cancel (reset): the pages may refuse; then every created page is destroyed.
void CloseSheet(HWND sheet, bool ok) {
    auto state = StateOf(sheet);
    if (!state || state->closed) return;
    HWND current = state->current >= 0 ? state->pages[size_t(state->current)].window : nullptr;
    // Only the page on show is asked first; a nonzero answer leaves the sheet open.
    if (NotifyPage(sheet, current, ok ? PSN_KILLACTIVE : PSN_QUERYCANCEL)) return;
    // On OK the first page answering PSNRET_INVALID stops the round and keeps the sheet open;
    // pages before it have already received PSN_APPLY. On Cancel the answers to PSN_RESET are
    // ignored.
    for (auto& p : state->pages)
        if (NotifyPage(sheet, p.window, ok ? PSN_APPLY : PSN_RESET) == PSNRET_INVALID && ok) return;
    state->result = ok ? 1 : 0;
    // Only marks the sheet. The loop in PropertySheetW sees the mark, and the window is destroyed
    // there, after the handler that led here has returned.
    state->closed = true;
}

// The sheet's destruction destroys its pages, inside its own WM_DESTROY (the sheet already
// hidden, its data still there).
void DestroyPages(SheetState& state) {
    for (auto& p : state.pages)
        if (p.window && IsWindow(p.window)) DestroyWindow(p.window);
}

// Holding the state here keeps it alive while page code runs from within a message, even if the
// sheet is destroyed meanwhile. Messages that arrive before the state is attached get default
// handling.
LRESULT CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto state = StateOf(hwnd);
    if (!state) return DefWindowProcW(hwnd, msg, wparam, lparam);
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) CloseSheet(hwnd, LOWORD(wparam) == IDOK);
        return 0;
    case WM_CLOSE:
        // Not passed on to DefWindowProcW, which would destroy the window at once; the current
        // page can thus refuse through PSN_QUERYCANCEL.
        CloseSheet(hwnd, false);
        return 0;
    case WM_DESTROY:
        DestroyPages(*state);
        return 0;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
        if (!hdr || hdr->hwndFrom != state->tabs) return 0;
        if (hdr->code == TCN_SELCHANGING) {
            HWND current = state->current >= 0 ? state->pages[size_t(state->current)].window : nullptr;
            return NotifyPage(hwnd, current, PSN_KILLACTIVE) != 0;  // TRUE keeps the page
        }
        if (hdr->code == TCN_SELCHANGE) {
            // The strip already holds its new selection at this point. It is read under the lock,
            // which is released before SelectPage sends messages to the pages.
            int index;
            {
                auto lock = Lock();
                index = FindLocked(state->tabs)->control.tab_selection;
            }
            SelectPage(hwnd, index);
        }
        return 0;
    }
    case PSM_SETCURSEL:
        // A page index; one that is out of range or already current gives FALSE.
        return SelectPage(hwnd, int(wparam));
    case PSM_GETCURRENTPAGEHWND:
        return state->current >= 0 ? LRESULT(state->pages[size_t(state->current)].window) : 0;
    case PSM_PRESSBUTTON:
        // Posted, not sent, so a page may press a button from its own handler and finish that
        // handler before the sheet starts closing.
        if (wparam == PSBTN_OK || wparam == PSBTN_CANCEL)
            PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(wparam == PSBTN_OK ? IDOK : IDCANCEL, BN_CLICKED), 0);
        return 0;
    case PSM_CHANGED:
        // Nothing needs recording, since OK sends PSN_APPLY to the created pages whether or not
        // they reported a change.
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

void ReleasePages(const std::vector<HPROPSHEETPAGE>& pages) {
    for (HPROPSHEETPAGE p : pages) DestroyPropertySheetPage(p);
}

// Tries the page's own title text, then its string resource, then the caption of its dialog
// template. If the template cannot be loaded the tab has an empty title, so the tab count still
// equals the page count.
std::u16string TabTitle(const _PSP& p) {
    if (p.page.dwFlags & PSP_USETITLE) {
        if (!IS_INTRESOURCE(p.page.pszTitle)) return p.title;
        WCHAR text[MAX_PATH];
        if (LoadStringW(p.page.hInstance, UINT(uintptr_t(p.page.pszTitle)), text, MAX_PATH) > 0) return text;
    }
    hostce::DialogTemplate t;
    return LoadPageTemplate(p.page, &t) ? t.title : std::u16string();
}

}  // namespace

EXTERN_C HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW lppsp) {
    if (hostce::ShouldFail("CreatePropertySheetPageW")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!lppsp || (lppsp->dwSize != sizeof(PROPSHEETPAGEW) && lppsp->dwSize != kDevicePageSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto page = std::make_unique<_PSP>();
    page->page = *lppsp;
    if ((lppsp->dwFlags & PSP_USETITLE) && lppsp->pszTitle && !IS_INTRESOURCE(lppsp->pszTitle)) {
        page->title = lppsp->pszTitle;
        // Points the copy at its own text, so the caller may free its string once this call
        // returns. A resource ID is left as it is, being a number and not an address.
        page->page.pszTitle = page->title.c_str();
    }
    // A PSP_DLGINDIRECT template is kept as the caller's pointer and read again on each load, so
    // that memory must outlive the page.
    if (!(lppsp->dwFlags & PSP_DLGINDIRECT) && lppsp->pszTemplate && !IS_INTRESOURCE(lppsp->pszTemplate)) {
        page->template_name = lppsp->pszTemplate;
        page->page.pszTemplate = page->template_name.c_str();
    }
    // The callback gets the stored copy, so changes it makes there last. When it returns 0 the
    // page is freed unregistered, and no PSPCB_RELEASE follows.
    if ((lppsp->dwFlags & PSP_USECALLBACK) && lppsp->pfnCallback &&
        lppsp->pfnCallback(nullptr, PSPCB_CREATE, &page->page) == 0) {
        return nullptr;  // the page's callback refused
    }
    auto lock = Lock();
    // Ownership passes from the unique_ptr to the handle only now, once nothing can refuse the
    // page any more.
    HPROPSHEETPAGE handle = page.release();
    Pages().insert(handle);
    return handle;
}

EXTERN_C BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage) {
    {
        auto lock = Lock();
        // Taking the handle out of the set first makes a second destroy, even one from the release
        // callback, return FALSE instead of freeing twice.
        if (!Pages().erase(hPSPage)) return FALSE;
    }
    // Frees the page when the function ends, after the callback has had its last look at it. The
    // callback runs outside the lock.
    std::unique_ptr<_PSP> page(hPSPage);
    if ((page->page.dwFlags & PSP_USECALLBACK) && page->page.pfnCallback)
        page->page.pfnCallback(nullptr, PSPCB_RELEASE, &page->page);
    return TRUE;
}

// Returns 1 after OK, 0 after Cancel and -1 when no sheet could be shown.
EXTERN_C int WINAPI PropertySheetW(LPCPROPSHEETHEADERW lppsph) {
    // Recorded ahead of the checks, so refused calls also appear in SheetHeaders.
    if (lppsph) RecordHeader(*lppsph);
    if (!lppsph || (lppsph->dwSize != sizeof(PROPSHEETHEADERW) && lppsph->dwSize != kDeviceHeaderSize) ||
        lppsph->nPages == 0 || (lppsph->dwFlags & PSH_MODELESS)) {
        // No page has been taken over yet, so the caller still owns any handles it passed.
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The sheet owns the pages from here on, whatever happens.
    std::vector<HPROPSHEETPAGE> pages;
    bool bad_page = false;
    for (UINT i = 0; i < lppsph->nPages; ++i) {
        HPROPSHEETPAGE p;
        if (lppsph->dwFlags & PSH_PROPSHEETPAGE) {
            auto* base = reinterpret_cast<const BYTE*>(lppsph->ppsp);
            // The stride is the first page's dwSize: with 40, page 2 starts at byte 80. Each
            // element becomes a handle of its own, just like those passed in phpage.
            p = CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(base + size_t(i) * lppsph->ppsp->dwSize));
        } else {
            p = lppsph->phpage ? lppsph->phpage[i] : nullptr;
            if (!IsPage(p)) p = nullptr;
        }
        // The loop goes on past a bad page so that the good ones are all collected and can be
        // released below.
        if (p) pages.push_back(p);
        else bad_page = true;
    }
    if (bad_page || hostce::ShouldFail("PropertySheetW")) {
        ReleasePages(pages);
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }

    PFNPROPSHEETCALLBACK callback = (lppsph->dwFlags & PSH_USECALLBACK) ? lppsph->pfnCallback : nullptr;
    WCHAR title[MAX_PATH] = {};
    if (lppsph->pszCaption && !IS_INTRESOURCE(lppsph->pszCaption)) {
        std::u16string_view caption(lppsph->pszCaption);
        // Copies at most MAX_PATH - 1 characters; the zeroed buffer supplies the terminator.
        std::copy_n(caption.begin(), std::min<size_t>(caption.size(), MAX_PATH - 1), title);
    }
    if (callback) {
        callback(nullptr, PSCB_GETVERSION, 0);
        callback(nullptr, PSCB_GETTITLE, LPARAM(title));
        // The callback may have filled the whole buffer, so the end is set again.
        title[MAX_PATH - 1] = 0;
    }

    HWND owner = TopLevelOwner(lppsph->hwndParent);
    int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    // The sheet fills the screen between the shell's bar and the menu bar at the bottom, which
    // its pages make: its tabs sit just above the menu bar.
    int top = hostce::window::kTaskbarHeight, height = screen_h - top - hostce::window::kMenuBarHeight;
    auto dialog = std::make_unique<DialogState>();
    dialog->title_button = IDOK;  // the sheet's OK in the title bar
    // Created without WS_VISIBLE and shown only after the start page is selected, so the sheet
    // does not appear empty.
    HWND sheet = CreateWindowInternal(0, u"#32770", title, WS_POPUP | WS_CAPTION, 0, top, screen_w, height, owner, 0,
                                      lppsph->hInstance, nullptr, Kind::PropertySheet, std::move(dialog));
    if (!sheet) {
        ReleasePages(pages);
        return -1;
    }
    auto state = std::make_shared<SheetState>();
    // The part of the sheet above the tab strip. For a sheet 268 high it ends at 268 - 26 = 242,
    // where the strip begins.
    state->page_area = RECT{0, 0, screen_w, height - kTabHeight};
    for (HPROPSHEETPAGE p : pages) state->pages.push_back(SheetPage{p});
    {
        auto lock = Lock();
        auto w = FindLocked(sheet);
        // Procedure and state are attached under one lock, because SheetProc does nothing of its
        // own without the state.
        w->proc = SheetProc;
        w->extension = state;
    }
    state->tabs = CreateWindowInternal(0, u"SysTabControl32", u"", WS_CHILD | WS_VISIBLE, 0, height - kTabHeight,
                                       screen_w, kTabHeight, sheet, kTabStripId, nullptr, nullptr, Kind::Plain);
    std::vector<std::u16string> titles;
    // Titles follow the order of state->pages, so a tab's index is also its page's index. They are
    // gathered before taking the lock, as this may load strings and templates.
    for (HPROPSHEETPAGE p : pages) titles.push_back(TabTitle(*p));
    {
        auto lock = Lock();
        if (auto tabs = FindLocked(state->tabs)) tabs->control.items = std::move(titles);
    }
    if (callback) callback(sheet, PSCB_INITIALIZED, 0);

    // Remembers whether this call disabled the owner; one that was disabled before stays so
    // afterwards.
    bool disabled_owner = owner && IsWindowEnabled(owner);
    if (disabled_owner) EnableWindow(owner, FALSE);
    // PSP_PREMATURE pages are created now but stay hidden. The window test skips a page that the
    // callback has already brought up through PSM_SETCURSEL.
    for (size_t i = 0; i < pages.size(); ++i)
        if ((pages[i]->page.dwFlags & PSP_PREMATURE) && !state->pages[i].window) CreatePage(sheet, *state, int(i));
    // A start page given by name is not looked up and becomes page 0, as does an index past the
    // end: nStartPage 5 with 3 pages selects page 0.
    UINT start = (lppsph->dwFlags & PSH_USEPSTARTPAGE) ? 0 : lppsph->nStartPage;
    SelectPage(sheet, int(start < pages.size() ? start : 0));
    ShowWindow(sheet, SW_SHOW);
    // Also ends when the window is destroyed by something other than CloseSheet; the result then
    // remains 0 unless it was set before.
    RunModalLoop([&] { return state->closed || !IsWindow(sheet); }, sheet);

    // Enabled before the sheet goes away, since a disabled owner could not take activation back
    // and another window would get it.
    if (disabled_owner && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(sheet)) DestroyWindow(sheet);
    // Comes after the sheet's destruction, because the page windows were given pointers into these
    // handles and may use them up to their WM_DESTROY.
    ReleasePages(pages);
    return state->result;
}

namespace hostce::shell {

std::vector<SheetHeader> SheetHeaders() {
    // Returns a copy made under the lock, so the caller can read it while other calls add headers.
    auto lock = Lock();
    return Headers();
}

size_t LivePropertySheetPages() {
    // Counts handles not yet destroyed, including those owned by a sheet that is still open.
    auto lock = Lock();
    return Pages().size();
}

}  // namespace hostce::shell
