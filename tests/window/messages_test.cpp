// Message queues: posting and retrieval order, quitting, and sending across threads.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "hostce/instruments.h"
#include "recorder.h"

using namespace window_test;

namespace {

// Checks the message queue on the test's own thread, and sends, posts and repaints between that
// thread and a UiThread. Windows of the other thread are made in the UiThread's setup, which has
// finished when its constructor returns, so their handles can be used on the next line. Handlers
// are lambdas installed in the shared Recorder; they run on the thread that owns the window and
// capture the test's locals, so the UiThread is declared after those locals and is joined before
// they go.
class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder::Get().Clear();
        Recorder::Get().SetBehaviour({});
    }
    void TearDown() override { Recorder::Get().SetBehaviour({}); }
};

TEST_F(MessagesTest, PostedMessagesComeInOrderThenQuit) {
    HWND w = MakeWindow("w", WS_POPUP);
    PostMessageW(w, WM_USER + 1, 10, 0);
    // A thread message belongs to no window, hence the nullptr in the expected row for WM_USER +
    // 2.
    PostThreadMessageW(UiThread::GetCurrentThreadIdForTest(), WM_USER + 2, 20, 0);
    PostMessageW(w, WM_USER + 3, 30, 0);
    PostQuitMessage(7);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(UINT(WM_USER + 1), msg.message) << "PM_NOREMOVE leaves it in the queue";
    std::vector<std::pair<UINT, HWND>> got;
    while (GetMessageW(&msg, nullptr, 0, 0)) got.emplace_back(msg.message, msg.hwnd);
    // GetMessageW returns 0 for WM_QUIT, which ends the loop with the quit still in msg; its
    // wParam is the 7 given to PostQuitMessage.
    EXPECT_EQ(UINT(WM_QUIT), msg.message);
    EXPECT_EQ(7u, msg.wParam);
    const std::vector<std::pair<UINT, HWND>> expected = {{WM_USER + 1, w}, {WM_USER + 2, nullptr}, {WM_USER + 3, w}};
    EXPECT_EQ(expected, got);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit was taken once";
}

// A thread that has a visible window to repaint is not idle: the repaint is queued work.
TEST_F(MessagesTest, WaitUntilIdleWaitsForARepaintRequestedFromAnotherThread) {
    HWND w = nullptr;
    UiThread ui([&] { w = MakeWindow("w", WS_POPUP | WS_VISIBLE); });
    ASSERT_TRUE(hostce::instruments::WaitUntilIdle(w));
    // The first wait lets the paint due from creation finish, so after this the log can hold only
    // the repaint requested below.
    Recorder::Get().Clear();
    InvalidateRect(w, nullptr, TRUE);
    ASSERT_TRUE(hostce::instruments::WaitUntilIdle(w));
    EXPECT_EQ(1u, Recorder::Get().Take({WM_PAINT}).size());
}

TEST_F(MessagesTest, MessagesOfADestroyedWindowAreDropped) {
    HWND w = MakeWindow("w", WS_POPUP);
    PostMessageW(w, WM_USER, 0, 0);
    DestroyWindow(w);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagesTest, SendAcrossThreadsRunsOnTheOwnerAndReturnsItsResult) {
    HWND target = nullptr;
    std::atomic<DWORD> handled_on{0};
    // With w = 3 and l = 4 the result is 3 * 100 + 4 = 304; swapped parameters would give 403.
    Recorder::Get().SetBehaviour([&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (m != WM_USER) return false;
        handled_on = UiThread::GetCurrentThreadIdForTest();
        *r = LRESULT(w * 100 + l);
        return true;
    });
    UiThread ui([&] { target = MakeWindow("target", WS_POPUP); });
    EXPECT_EQ(304, SendMessageW(target, WM_USER, 3, 4));
    EXPECT_EQ(ui.id(), handled_on.load());
}

TEST_F(MessagesTest, SenderHandlesMessagesSentToItWhileItWaits) {
    // The UI thread's handler sends back to a window of the waiting thread: no deadlock, and
    // the inner result reaches the outer handler.
    HWND mine = MakeWindow("mine", WS_POPUP);
    HWND theirs = nullptr;
    // The send to theirs waits on this thread while the handler on the UI thread sends to mine,
    // which this thread must serve during its wait. The inner call gives 41, the outer adds 1, and
    // 42 comes back.
    Recorder::Get().SetBehaviour([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (h == theirs && m == WM_USER) {
            *r = SendMessageW(mine, WM_USER + 1, 0, 0) + 1;
            return true;
        }
        if (h == mine && m == WM_USER + 1) {
            *r = 41;
            return true;
        }
        return false;
    });
    UiThread ui([&] { theirs = MakeWindow("theirs", WS_POPUP); });
    EXPECT_EQ(42, SendMessageW(theirs, WM_USER, 0, 0));
}

TEST_F(MessagesTest, SendToAWindowWhoseThreadEndsReturnsZero) {
    HWND target = nullptr;
    // Held by pointer so that the thread can be ended in mid-test: the destructor posts WM_QUIT
    // and joins.
    auto ui = std::make_unique<UiThread>([&] { target = MakeWindow("target", WS_POPUP); });
    ui.reset();  // the thread ends and its windows go with it
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, SendMessageW(target, WM_USER, 0, 0));
    EXPECT_FALSE(IsWindow(target));
}

TEST_F(MessagesTest, SendNotifyDoesNotWaitForTheOwner) {
    std::atomic<bool> handled{false};
    HWND target = nullptr;
    Recorder::Get().SetBehaviour([&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_USER) handled = true;
        return false;
    });
    UiThread ui([&] { target = MakeWindow("target", WS_POPUP); });
    EXPECT_TRUE(SendNotifyMessageW(target, WM_USER, 0, 0));
    // This send does wait for its reply, so the earlier WM_USER has been handled when it returns;
    // without it the check below would race with the UI thread.
    SendMessageW(target, WM_NULL, 0, 0);  // sent messages are handled in order
    EXPECT_TRUE(handled);
}

TEST_F(MessagesTest, GetMessageWithAWindowFilterTakesItsChildrenToo) {
    HWND a = MakeWindow("a", WS_POPUP);
    HWND a_child = MakeWindow("a child", WS_CHILD, a, 1);
    HWND b = MakeWindow("b", WS_POPUP);
    PostMessageW(b, WM_USER, 0, 0);
    PostMessageW(a_child, WM_USER + 1, 0, 0);
    MSG msg;
    // The message for b was posted first, so getting a_child's shows that the filter passed over
    // b's and left it queued for the last peek.
    ASSERT_TRUE(PeekMessageW(&msg, a, 0, 0, PM_REMOVE));
    EXPECT_EQ(a_child, msg.hwnd);
    EXPECT_FALSE(PeekMessageW(&msg, a, WM_USER, WM_USER, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(b, msg.hwnd);
}

}  // namespace
