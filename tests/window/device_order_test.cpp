// The device's order of windows as a device keeps it: minimising sends a window to the back
// with its owner group and brings the next window forward; showing a shown window changes
// nothing; windows that come out from under another are painted; the dialog manager's close.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "hostce/window.h"
#include "hostce/window_directory.h"
#include "recorder.h"
#include "templates.h"

using namespace window_test;

namespace {

// The recorder is one object shared by every test, so SetUp empties its record and drops any
// behaviour; otherwise messages from an earlier test would count in the next one's comparisons.
class DeviceOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder::Get().Clear();
        Recorder::Get().SetBehaviour({});
    }
    void TearDown() override { Recorder::Get().SetBehaviour({}); }
};

// This process's windows in the device's order, front first.
std::vector<HWND> DeviceOrder() {
    std::vector<HWND> order;
    // The device's list also covers windows that aren't this process's own. Only own entries are
    // turned back into handles, and skipping the others keeps the relative order.
    for (const auto& w : hostce::windows::ZOrder())
        if (w.own()) order.push_back(reinterpret_cast<HWND>(w.hwnd));
    return order;
}

// The loop ends only when nothing is left to handle. A window with an invalid area keeps producing
// WM_PAINT until its procedure validates it, so a paint handler that didn't would keep this loop
// running.
void PumpAll() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST_F(DeviceOrderTest, MinimisingSendsTheOwnerGroupToTheBackAndTheNextWindowComesForward) {
    // Each new visible window goes to the front, so creation order is the reverse of the expected
    // order, with the dialog above its owner.
    HWND other = MakeWindow("other", WS_POPUP | WS_VISIBLE);
    HWND main = MakeWindow("main", WS_POPUP | WS_VISIBLE);
    HWND dialog = MakeWindow("dialog", WS_POPUP | WS_VISIBLE, main);
    ASSERT_EQ(DeviceOrder(), (std::vector<HWND>{dialog, main, other}));
    ASSERT_EQ(GetForegroundWindow(), dialog);
    // Creating the windows activates them too; without this their WM_ACTIVATE messages would come
    // before the two expected below.
    Recorder::Get().Clear();

    // Only the dialog is minimised, but its owner goes back with it: dialog, main, other becomes
    // other, dialog, main.
    ShowWindow(dialog, SW_MINIMIZE);

    EXPECT_EQ(DeviceOrder(), (std::vector<HWND>{other, dialog, main})) << "the owned window stays above its owner";
    EXPECT_EQ(GetForegroundWindow(), other);
    EXPECT_TRUE(IsWindowVisible(dialog)) << "no minimised state: it is only behind";
    EXPECT_EQ(GetWindowLongW(dialog, GWL_STYLE) & WS_MINIMIZE, 0);
    // The window that loses activation hears of it before the one that gains it. The owner isn't
    // listed: it moves, but was not active before and isn't active after.
    const std::vector<Seen> activation = {{"dialog", WM_ACTIVATE, WA_INACTIVE}, {"other", WM_ACTIVATE, WA_ACTIVE}};
    EXPECT_TRUE(SameSequence(activation, Recorder::Get().Take({WM_ACTIVATE})));

    // The program's main window with the low bit brings its last active owned window forward.
    SetForegroundWindow(reinterpret_cast<HWND>(uintptr_t(main) | 1));
    EXPECT_EQ(DeviceOrder(), (std::vector<HWND>{dialog, main, other}));
    EXPECT_EQ(GetForegroundWindow(), dialog);
    // The owned dialog goes before its owner, because destroying an owner destroys its owned
    // windows and would leave the loop with a dead handle.
    for (HWND h : {dialog, main, other}) DestroyWindow(h);
}

TEST_F(DeviceOrderTest, MinimisingTheOnlyWindowLeavesNothingInFront) {
    HWND only = MakeWindow("only", WS_POPUP | WS_VISIBLE);
    ASSERT_EQ(GetForegroundWindow(), only);
    ShowWindow(only, SW_MINIMIZE);
    // This holds only if no other visible window exists in the process, which is why each test in
    // this file destroys the windows it made.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_FALSE(hostce::windows::Foreground().has_value());
    DestroyWindow(only);
}

TEST_F(DeviceOrderTest, ShowingAShownWindowChangesNothing) {
    HWND back = MakeWindow("back", WS_POPUP | WS_VISIBLE);
    HWND front = MakeWindow("front", WS_POPUP | WS_VISIBLE);
    Recorder::Get().Clear();
    // ShowWindow returns whether the window was visible before the call, so TRUE here means it was
    // already shown, not that the call did something.
    EXPECT_TRUE(ShowWindow(back, SW_SHOW));
    EXPECT_EQ(GetForegroundWindow(), front);
    EXPECT_EQ(DeviceOrder(), (std::vector<HWND>{front, back}));
    EXPECT_TRUE(Recorder::Get().Take({WM_ACTIVATE, WM_WINDOWPOSCHANGED, WM_SHOWWINDOW}).empty());
    for (HWND h : {back, front}) DestroyWindow(h);
}

TEST_F(DeviceOrderTest, AWindowUncoveredIsPaintedAndALookLeavesThePaintInPlace) {
    HWND back = MakeWindow("back", WS_POPUP | WS_VISIBLE);
    HWND front = MakeWindow("front", WS_POPUP | WS_VISIBLE);
    // Both windows have their first paint handled here, so the WM_PAINT looked for below can only
    // come from the uncovering.
    PumpAll();
    Recorder::Get().Clear();
    ShowWindow(front, SW_HIDE);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, back);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) << "still there after a look";
    PumpAll();
    EXPECT_TRUE(SameSequence({{"back", WM_PAINT}}, Recorder::Get().Take({WM_PAINT})));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) << "painted once";
    for (HWND h : {back, front}) DestroyWindow(h);
}

TEST_F(DeviceOrderTest, AChildOfAHiddenParentGetsNoPaint) {
    HWND parent = MakeWindow("parent", WS_POPUP);
    // The child has WS_VISIBLE itself, yet it can't be seen while its parent is hidden. The
    // explicit invalidation below shows that this alone holds back the paint.
    HWND child = MakeWindow("child", WS_CHILD | WS_VISIBLE, parent, 1);
    InvalidateRect(child, nullptr, TRUE);
    PumpAll();
    EXPECT_TRUE(Recorder::Get().Take({WM_PAINT}).empty());
    ShowWindow(parent, SW_SHOW);
    PumpAll();
    auto painted = Recorder::Get().Take({WM_PAINT});
    // Searches the list instead of comparing it whole, since showing the parent may paint the
    // parent as well.
    EXPECT_NE(std::find(painted.begin(), painted.end(), Seen{"child", WM_PAINT}), painted.end()) << Format(painted);
    // Destroying the parent takes the child with it, so the child needs no call of its own.
    DestroyWindow(parent);
    (void)child;
}

TEST_F(DeviceOrderTest, TheDialogManagerPostsCancelWhenADialogIsClosed) {
    // The dialog has no controls, so the command seen later comes from the dialog manager and not
    // from a Cancel button.
    HWND dialog = CreateDialogParamW(TestInstance(), Register(141, Dialog(WS_POPUP, 100, 50, {})), nullptr,
                                     RecordingDialogProc, 0);
    Recorder::Get().Name(dialog, "dialog");
    Recorder::Get().Clear();
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    // SendMessageW has returned by now, so a command sent directly would already be recorded. A
    // posted one shows up only after PumpAll.
    EXPECT_TRUE(Recorder::Get().Take({WM_COMMAND}).empty()) << "not while WM_CLOSE runs";
    PumpAll();
    EXPECT_TRUE(SameSequence({{"dialog", WM_COMMAND, BN_CLICKED}}, Recorder::Get().Take({WM_COMMAND})));
    DestroyWindow(dialog);
}

}  // namespace
