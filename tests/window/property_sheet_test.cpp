// Property sheets: callbacks, pages created when first shown, tab switches, closing, and the
// settings sheet's arrangement of a host dialog that runs the sheet in its initialisation.
#include <gtest/gtest.h>
#include <windows.h>

#include <aygshell.h>
#include <commctrl.h>

#include <future>

#include "hostce/automation.h"
#include "hostce/instruments.h"
#include "hostce/faults.h"
#include "recorder.h"
#include "templates.h"

using namespace window_test;
namespace automation = hostce::automation;
namespace instruments = hostce::instruments;

namespace {

// Runs property sheets through their life and compares what the pages receive with tables of
// expected messages. PropertySheetW does not return until its sheet closes, so a window on a
// UiThread gets a posted WM_APP and its behaviour opens the sheet, directly or through a host
// dialog, while the test thread switches tabs and presses buttons from outside. Pages log into the
// shared Recorder and the sheet's callbacks collect in this list, which is read once the UI thread
// is idle. The failure test calls PropertySheetW on its own thread, since no sheet opens there.
std::vector<std::pair<UINT, std::u16string>> g_callbacks;

int CALLBACK SheetCallback(HWND, UINT msg, LPARAM lparam) {
    if (msg == PSCB_GETVERSION) {
        g_callbacks.emplace_back(msg, u"");
        return 0x020E;
    }
    if (msg == PSCB_GETTITLE) {
        // For this message lparam is the title buffer. Its text is copied into the list before the
        // next line empties it, so the record shows the title the sheet came with.
        g_callbacks.emplace_back(msg, reinterpret_cast<LPWSTR>(lparam));
        reinterpret_cast<LPWSTR>(lparam)[0] = 0;
        return 0;
    }
    g_callbacks.emplace_back(msg, u"");
    return 0;
}

class PropertySheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder::Get().Clear();
        Recorder::Get().SetBehaviour({});
        g_callbacks.clear();
        // Registers templates 1200, 1300, 1400 and 1500, the ids that MakePages() computes as 1200
        // + 100 * i; the two must stay in step. The button in each has the id of its page plus 3,
        // such as 1203.
        for (uint16_t id = 1200; id <= 1500; id += 100)
            Register(id, Dialog(0x40008040, 300, 300, {Control(u"Button", id + 3, BS_PUSHBUTTON, 0, 0, 40, 14, u"b")}));
        // Pages name themselves from their creation parameter, as they are created.
        Recorder::Get().SetBehaviour([](HWND h, UINT m, WPARAM, LPARAM l, LRESULT* r) {
            if (m == WM_INITDIALOG) {
                // A page's WM_INITDIALOG carries its PROPSHEETPAGEW, whose lParam is the index set
                // in MakePages(). A dialog created with a parameter of 0 must be handled before
                // this behaviour is reached, because the pointer is used unchecked.
                auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(l);
                // Naming has to come before the Log() call: the log stores the name known at that
                // moment, and a window without one is entered as "?".
                Recorder::Get().Name(h, "page" + std::to_string(psp->lParam));
                Recorder::Get().Log(h, WM_USER, 0, 0);  // marks the creation under the page's name
                *r = TRUE;
                return true;
            }
            return false;
        });
    }
    void TearDown() override { Recorder::Get().SetBehaviour({}); }

    // Builds four pages without creating their windows. A sheet takes the handles over, even when
    // PropertySheetW fails, so callers do not destroy them after that call.
    static std::vector<HPROPSHEETPAGE> MakePages() {
        std::vector<HPROPSHEETPAGE> pages;
        const char16_t* titles[] = {u"Button", u"Test", u"Time", u"Format"};
        for (int i = 0; i < 4; ++i) {
            PROPSHEETPAGEW psp{};
            psp.dwSize = sizeof psp;
            // PSP_USETITLE makes the sheet take pszTitle for the tab; the first test finds these
            // four titles as the tab entries.
            psp.dwFlags = PSP_USETITLE;
            psp.hInstance = TestInstance();
            psp.pszTemplate = MAKEINTRESOURCEW(1200 + 100 * i);
            psp.pszTitle = titles[i];
            psp.pfnDlgProc = RecordingDialogProc;
            psp.lParam = i;
            pages.push_back(CreatePropertySheetPageW(&psp));
        }
        return pages;
    }
    // Takes the vector by reference because phpage points into its storage: the vector must stay
    // alive and unchanged until PropertySheetW returns.
    static PROPSHEETHEADERW Header(HWND parent, std::vector<HPROPSHEETPAGE>& pages) {
        PROPSHEETHEADERW h{};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_USECALLBACK | PSH_MAXIMIZE | 0x4000;
        h.hwndParent = parent;
        h.hInstance = TestInstance();
        h.nPages = UINT(pages.size());
        h.phpage = pages.data();
        h.pfnCallback = SheetCallback;
        return h;
    }
};

// The messages that tell the story of pages: creation (WM_USER), activation and position.
const std::vector<UINT> kPageStory = {WM_USER, WM_NOTIFY, WM_WINDOWPOSCHANGED, WM_DESTROY};
constexpr UINT kShownFlags = SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
// Seen compares these values exactly with the flags of WM_WINDOWPOSCHANGED, so one extra or
// missing bit fails a row. Hiding carries SWP_NOACTIVATE, showing does not.
constexpr UINT kHiddenFlags = SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;

TEST_F(PropertySheetTest, PagesAreCreatedWhenFirstShownAndTabsSwitchWithShowAndHideFlags) {
    // The sheet runs on a UI thread, opened by a message to a window there.
    HWND anchor = nullptr;
    std::promise<int> sheet_result;
    // Keeps the fixture's behaviour so that the one installed next can handle the anchor's WM_APP
    // itself and pass everything else on, page naming included.
    auto page_behaviour = Recorder::Get().GetBehaviour();
    Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (h == anchor && m == WM_APP) {
            auto pages = MakePages();
            auto header = Header(anchor, pages);
            // The call stays here for as long as the sheet is open, which keeps pages and header
            // alive on this frame; the promise is therefore fulfilled only after the sheet has
            // closed.
            sheet_result.set_value(PropertySheetW(&header));
            return true;
        }
        return page_behaviour(h, m, w, l, r);
    });
    UiThread ui([&] { anchor = MakeWindow("anchor", WS_POPUP | WS_VISIBLE); });
    Recorder::Get().Clear();
    // Posted because a send would hold the test thread until the sheet closed, and that thread has
    // to operate the sheet.
    PostMessageW(anchor, WM_APP, 0, 0);
    // The UI thread counts as idle although its WM_APP handler has not returned: it is waiting in
    // the sheet's own message loop.
    ASSERT_TRUE(instruments::WaitUntilIdle(anchor));
    HWND sheet = GetForegroundWindow();
    ASSERT_NE(anchor, sheet);
    EXPECT_FALSE(IsWindowEnabled(anchor)) << "the sheet is modal";
    const std::vector<std::pair<UINT, std::u16string>> callbacks = {
        {PSCB_GETVERSION, u""}, {PSCB_GETTITLE, u""}, {PSCB_INITIALIZED, u""}};
    EXPECT_EQ(callbacks, g_callbacks);
    instruments::WindowInfo info;
    ASSERT_TRUE(instruments::Describe(sheet, &info));
    EXPECT_EQ("property sheet", info.kind);
    EXPECT_EQ(26, info.rect.top);
    EXPECT_EQ(614, info.rect.bottom) << "the sheet ends above the menu bar";
    EXPECT_EQ((std::vector<std::string>{"Button", "Test", "Time", "Format"}), info.children.at(0).entries);

    const std::vector<Seen> opened = {
        {"page0", WM_USER}, {"page0", WM_NOTIFY, int(PSN_SETACTIVE)}, {"page0", WM_WINDOWPOSCHANGED, kShownFlags}};
    // Take() also empties the log, so each table below covers just the step since the previous
    // one.
    EXPECT_TRUE(SameSequence(opened, Recorder::Get().Take(kPageStory)));

    ASSERT_EQ(sheet, instruments::FindPropertySheet());
    // Tabs count from 0, so this is page1, "Test". The log is read straight afterwards, so the
    // test relies on the command returning when the switch is complete.
    ASSERT_EQ("ok", automation::Execute("tab 1"));  // the foreground sheet's tab
    // The old page is told first, then the new one is created and activated, and only then does
    // visibility change: page0 is hidden before page1 is shown.
    const std::vector<Seen> to_test_page = {
        {"page0", WM_NOTIFY, int(PSN_KILLACTIVE)},        {"page1", WM_USER},
        {"page1", WM_NOTIFY, int(PSN_SETACTIVE)},         {"page0", WM_WINDOWPOSCHANGED, kHiddenFlags},
        {"page1", WM_WINDOWPOSCHANGED, kShownFlags},
    };
    EXPECT_TRUE(SameSequence(to_test_page, Recorder::Get().Take(kPageStory)));

    ASSERT_TRUE(instruments::SwitchTab(sheet, 0));
    const std::vector<Seen> back = {
        {"page1", WM_NOTIFY, int(PSN_KILLACTIVE)},
        {"page0", WM_NOTIFY, int(PSN_SETACTIVE)},
        {"page1", WM_WINDOWPOSCHANGED, kHiddenFlags},
        {"page0", WM_WINDOWPOSCHANGED, kShownFlags},
    };
    EXPECT_TRUE(SameSequence(back, Recorder::Get().Take(kPageStory))) << "no page is created twice";

    ASSERT_TRUE(instruments::PressOk(sheet));
    // get() waits until PropertySheetW has returned, so the log holds the whole closing sequence
    // when it is compared. Pages 2 and 3 were never shown and have no rows in it.
    EXPECT_EQ(1, sheet_result.get_future().get());
    const std::vector<Seen> closed = {
        {"page0", WM_NOTIFY, int(PSN_KILLACTIVE)},
        {"page0", WM_NOTIFY, int(PSN_APPLY)},
        {"page1", WM_NOTIFY, int(PSN_APPLY)},
        {"page0", WM_WINDOWPOSCHANGED, kHiddenFlags},
        {"page0", WM_DESTROY},
        {"page1", WM_DESTROY},
    };
    EXPECT_TRUE(SameSequence(closed, Recorder::Get().Take(kPageStory))) << "only created pages are told and destroyed";
    EXPECT_FALSE(IsWindow(sheet));
    ASSERT_TRUE(instruments::WaitUntilIdle(anchor));
    EXPECT_TRUE(IsWindowEnabled(anchor));
}

TEST_F(PropertySheetTest, PressButtonTakesThePlatformsButtonNumbers) {
    // Columns: the number a program passes to PSM_PRESSBUTTON, as the platform defines it
    // (PSBTN_OK 3, PSBTN_CANCEL 5), and the sheet's result.
    const struct {
        WPARAM button;
        int result;
    } cases[] = {{3, 1}, {5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("button " + std::to_string(c.button));
        HWND anchor = nullptr;
        std::promise<int> sheet_result;
        auto page_behaviour = Recorder::Get().GetBehaviour();
        Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
            if (h == anchor && m == WM_APP) {
                auto pages = MakePages();
                auto header = Header(anchor, pages);
                sheet_result.set_value(PropertySheetW(&header));
                return true;
            }
            return page_behaviour(h, m, w, l, r);
        });
        UiThread ui([&] { anchor = MakeWindow("anchor", WS_POPUP | WS_VISIBLE); });
        PostMessageW(anchor, WM_APP, 0, 0);
        ASSERT_TRUE(instruments::WaitUntilIdle(anchor));
        HWND sheet = GetForegroundWindow();
        ASSERT_NE(anchor, sheet);
        PostMessageW(sheet, PSM_PRESSBUTTON, c.button, 0);
        auto result = sheet_result.get_future();
        // A limited wait turns a button that does nothing into a reported failure; a plain get()
        // would hang the test.
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            instruments::PressOk(sheet);  // lets the UI thread end
            FAIL() << "the button did not close the sheet";
        }
        EXPECT_EQ(c.result, result.get());
        // The next round saves the current behaviour and wraps it. Without this line it would wrap
        // the lambda of this round, whose captured anchor and promise are gone by then.
        Recorder::Get().SetBehaviour(page_behaviour);
    }
}

TEST_F(PropertySheetTest, HostDialogRunningTheSheetInItsInitialisationIsClosedByItsPages) {
    // The settings sheet's arrangement: a modeless host runs the sheet inside WM_INITDIALOG;
    // each page's WM_DESTROY sends WM_CLOSE to the host, whose default handling destroys it.
    Register(1100, Dialog(0x80C80040, 160, 150, {}, u"RFID Setup"));
    HWND owner = nullptr;
    HWND host = nullptr;
    std::promise<HWND> created;
    auto page_behaviour = Recorder::Get().GetBehaviour();
    Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (h == owner && m == WM_APP) {
            created.set_value(CreateDialogParamW(TestInstance(), MAKEINTRESOURCEW(1100), owner, RecordingDialogProc, 0));
            return true;
        }
        // Pages get a pointer in lParam and the host gets the 0 passed to CreateDialogParamW,
        // which tells them apart. The test must come before page_behaviour, which would read
        // through that 0.
        if (m == WM_INITDIALOG && l == 0) {  // the host
            // The handle is taken here because CreateDialogParamW is still running while the sheet
            // is open, and in this test it ends up returning null.
            host = h;
            SHINITDLGINFO info{SHIDIM_FLAGS, h, SHIDIF_DONEBUTTON};
            SHInitDialog(&info);
            auto pages = MakePages();
            auto header = Header(h, pages);
            *r = PropertySheetW(&header) != -1;
            return true;
        }
        // The first page to be destroyed takes the host down with it; IsWindow keeps the next page
        // from sending to a window that has gone. Leaving out host and owner stops the host's own
        // WM_DESTROY from sending a close to itself.
        if (m == WM_DESTROY && h != host && h != owner && IsWindow(host)) SendMessageW(host, WM_CLOSE, 0, 0);
        // DefWindowProcW destroys the window within the send. Left to the dialog manager, WM_CLOSE
        // would become a posted Cancel, the case of the next test.
        if (h == host && m == WM_CLOSE) {
            *r = DefWindowProcW(h, m, w, l);
            return true;
        }
        return page_behaviour(h, m, w, l, r);
    });
    UiThread ui([&] { owner = MakeWindow("owner", WS_POPUP | WS_VISIBLE); });
    PostMessageW(owner, WM_APP, 0, 0);
    ASSERT_TRUE(instruments::WaitUntilIdle(owner));
    HWND sheet = GetForegroundWindow();
    // Shows a second page, so that two pages are destroyed and both try to close the host.
    ASSERT_TRUE(instruments::SwitchTab(sheet, 3));
    ASSERT_TRUE(instruments::PressOk(sheet));
    EXPECT_EQ(nullptr, created.get_future().get()) << "the host was destroyed during its own initialisation";
    EXPECT_FALSE(IsWindow(host));
    EXPECT_FALSE(IsWindow(sheet));
    ASSERT_TRUE(instruments::WaitUntilIdle(owner));
    auto windows = instruments::ListWindows();
    ASSERT_EQ(1u, windows.size()) << instruments::ScreenPicture();
    EXPECT_EQ(owner, windows[0].hwnd);
}

TEST_F(PropertySheetTest, TheSheetDestroysItsPagesInsideItsOwnDestructionAndTheHostClosesAfterwards) {
    // The settings sheet's arrangement with the dialog manager's own WM_CLOSE: each page's
    // WM_DESTROY closes the host, whose Cancel comes posted and destroys it once the sheet is
    // gone. Each page sees the sheet still there but hidden; every window ends once.
    Register(1100, Dialog(0x80C80040, 160, 150, {}, u"RFID Setup"));
    HWND owner = nullptr, host = nullptr, sheet = nullptr;
    std::vector<std::pair<bool, bool>> sheet_at_page_destroy;  // (exists, visible)
    std::vector<UINT> host_commands;
    auto page_behaviour = Recorder::Get().GetBehaviour();
    Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (h == owner && m == WM_APP) {
            CreateDialogParamW(TestInstance(), MAKEINTRESOURCEW(1100), owner, RecordingDialogProc, 0);
            return true;
        }
        if (m == WM_INITDIALOG && l == 0) {
            host = h;
            Recorder::Get().Name(h, "host");
            auto pages = MakePages();
            auto header = Header(h, pages);
            *r = PropertySheetW(&header) != -1;
            return true;
        }
        // WM_CLOSE is not handled in this behaviour, so the dialog manager turns it into a Cancel
        // command that arrives here. Both pages send a close before the first Cancel is taken;
        // that one destroys the host, and the second never reaches it.
        if (h == host && m == WM_COMMAND) {
            host_commands.push_back(LOWORD(w));
            if (LOWORD(w) == IDCANCEL) DestroyWindow(h);
            *r = TRUE;
            return true;
        }
        if (m == WM_DESTROY && h != host && h != owner) {
            // The sheet's state is noted before the host is told to close, so that the pair
            // describes the page's destruction alone.
            sheet_at_page_destroy.emplace_back(IsWindow(sheet) != FALSE, IsWindowVisible(sheet) != FALSE);
            if (IsWindow(host)) SendMessageW(host, WM_CLOSE, 0, 0);
        }
        return page_behaviour(h, m, w, l, r);
    });
    UiThread ui([&] { owner = MakeWindow("owner", WS_POPUP | WS_VISIBLE); });
    PostMessageW(owner, WM_APP, 0, 0);
    ASSERT_TRUE(instruments::WaitUntilIdle(owner));
    // Has to be set before OK is pressed, because the behaviour asks about this handle while the
    // pages are being destroyed.
    sheet = GetForegroundWindow();
    ASSERT_TRUE(instruments::SwitchTab(sheet, 2));
    Recorder::Get().Clear();
    ASSERT_TRUE(instruments::PressOk(sheet));
    // The host's Cancel is posted, so the host may still exist when PressOk returns; this wait
    // lets the command be handled.
    ASSERT_TRUE(instruments::WaitUntilIdle(owner));
    // Pages 0 and 2 were shown, which gives two entries: the sheet exists but is hidden both
    // times.
    EXPECT_EQ(sheet_at_page_destroy, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}));
    EXPECT_EQ(host_commands, (std::vector<UINT>{IDCANCEL})) << "two WM_CLOSE, one Cancel taken while the host lives";
    EXPECT_FALSE(IsWindow(host));
    EXPECT_FALSE(IsWindow(sheet));
    auto ends = Recorder::Get().Take({WM_NCDESTROY});
    EXPECT_EQ(3u, ends.size()) << Format(ends);  // two pages and the host, each once
}

TEST_F(PropertySheetTest, FailuresToBuildPagesOrTheSheet) {
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.hInstance = TestInstance();
    psp.pszTemplate = MAKEINTRESOURCEW(1200);
    psp.pfnDlgProc = RecordingDialogProc;
    hostce::InjectFault("CreatePropertySheetPageW");
    EXPECT_EQ(nullptr, CreatePropertySheetPageW(&psp));
    psp.dwSize = 12;
    EXPECT_EQ(nullptr, CreatePropertySheetPageW(&psp)) << "a size that is neither the host's nor the device's";

    auto pages = MakePages();
    HPROPSHEETPAGE stale = pages[2];
    // The vector still holds this handle after the page is destroyed, so the header built from it
    // refers to a dead page in third place.
    EXPECT_TRUE(DestroyPropertySheetPage(stale));
    auto header = Header(nullptr, pages);
    // Runs on the test thread with no one to close a sheet, so a success here would block the test
    // instead of failing it.
    EXPECT_EQ(-1, PropertySheetW(&header)) << "a destroyed page handle";

    auto fresh = MakePages();
    auto good = Header(nullptr, fresh);
    hostce::InjectFault("PropertySheetW");
    EXPECT_EQ(-1, PropertySheetW(&good));
    EXPECT_TRUE(instruments::ListWindows().empty());
    EXPECT_FALSE(DestroyPropertySheetPage(fresh[0])) << "the failed sheet took the pages";
}

}  // namespace
