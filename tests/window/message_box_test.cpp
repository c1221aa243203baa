// Message boxes: modal on their thread, recorded, answered through automation or a policy.
#include <gtest/gtest.h>
#include <windows.h>

#include <future>

#include "hostce/instruments.h"
#include "hostce/faults.h"
#include "hostce/window.h"
#include "recorder.h"

using namespace window_test;
namespace instruments = hostce::instruments;
using hostce::window::MessageBoxes;

namespace {

// Checks MessageBoxW from two sides: a box left open on another thread until the test answers or
// closes it, and a box answered at once by a policy set with AnswerMessageBoxesWith. An open box
// blocks the thread that shows it, so the tests that leave one open show it from a std::async task
// or a UiThread and work on it from the main thread. Outcomes are read from the return value and
// from the records in MessageBoxes().
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder::Get().Clear();
        Recorder::Get().SetBehaviour({});
    }
    // The Recorder is one object for the whole process and a behaviour may capture a test's locals
    // by reference, so it must not stay installed for the next test.
    void TearDown() override { Recorder::Get().SetBehaviour({}); }
};

TEST_F(MessageBoxTest, AnsweredThroughAutomationFromAnotherThreadUnblocksWithTheAnswer) {
    // std::launch::async is needed: a deferred task would start only at shown.get(), and the wait
    // for the box below would find none.
    auto shown = std::async(std::launch::async, [] {
        return std::make_pair(MessageBoxW(nullptr, u"ERROR reading from RFID module", u"", MB_YESNO | MB_SETFOREGROUND),
                              UiThread::GetCurrentThreadIdForTest());
    });
    HWND box = instruments::WaitForMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(std::future_status::timeout, shown.wait_for(std::chrono::milliseconds(0))) << "the box blocks its thread";
    EXPECT_EQ(box, GetForegroundWindow()) << "MB_SETFOREGROUND";
    EXPECT_FALSE(instruments::AnswerMessageBox(IDOK, box)) << "not a button of a Yes/No box";
    EXPECT_TRUE(instruments::AnswerMessageBox(IDNO, box));
    auto [answer, thread] = shown.get();
    EXPECT_EQ(IDNO, answer);
    EXPECT_FALSE(IsWindow(box));

    auto records = MessageBoxes();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(u"ERROR reading from RFID module", records[0].text);
    EXPECT_EQ(u"", records[0].caption);
    EXPECT_EQ(UINT(MB_YESNO | MB_SETFOREGROUND), records[0].style);
    EXPECT_EQ(nullptr, records[0].owner);
    EXPECT_EQ(thread, records[0].thread);
    EXPECT_EQ(IDNO, records[0].answer);
}

TEST_F(MessageBoxTest, OpenBoxKeepsHandlingMessagesSentToItsThread) {
    HWND target = nullptr;
    // WM_USER arrives while the WM_APP call is still inside MessageBoxW, so this lambda runs
    // nested on the UI thread. GetBehaviour() hands out a copy and releases its lock before the
    // call, which makes the nesting possible.
    Recorder::Get().SetBehaviour([&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m == WM_APP) MessageBoxW(target, u"busy", u"", MB_OK);  // the UI thread enters the box's loop
        if (m != WM_USER) return false;
        *r = 99;
        return true;
    });
    UiThread ui([&] { target = MakeWindow("target", WS_POPUP); });
    // Posted, not sent: a send would not return until the box is answered, and this thread is the
    // one that answers it.
    PostMessageW(target, WM_APP, 0, 0);
    HWND box = instruments::WaitForMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(99, SendMessageW(target, WM_USER, 0, 0));
    EXPECT_FALSE(IsWindowEnabled(target)) << "the owner is disabled while its box is up";
    EXPECT_TRUE(instruments::AnswerMessageBox(IDOK));
    EXPECT_EQ(99, SendMessageW(target, WM_USER, 0, 0));
    EXPECT_TRUE(IsWindowEnabled(target));
}

TEST_F(MessageBoxTest, PolicyAnswersBoxesAsTheyAreShown) {
    // Each row: the box's buttons, the policy's answer, and what MessageBoxW returns (an answer
    // that is not a button of the box becomes the box's default button).
    struct Row {
        UINT style;
        int policy;
        int expected;
    };
    // In the last two rows IDOK names no button of a Yes/No box: the first falls back to Yes, the
    // second to No, because MB_DEFBUTTON2 makes the second button the default.
    const Row rows[] = {
        {MB_OK, IDOK, IDOK},
        {MB_OKCANCEL, IDCANCEL, IDCANCEL},
        {MB_YESNO, IDYES, IDYES},
        {MB_YESNOCANCEL, IDNO, IDNO},
        {MB_YESNO, IDOK, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDOK, IDNO},
    };
    for (const auto& row : rows) {
        hostce::window::AnswerMessageBoxesWith(row.policy);
        EXPECT_EQ(row.expected, MessageBoxW(nullptr, u"text", u"caption", row.style)) << "style " << row.style;
    }
    EXPECT_EQ(std::size(rows), MessageBoxes().size());
    EXPECT_EQ(nullptr, instruments::OpenMessageBox());
}

TEST_F(MessageBoxTest, NullCaptionIsShownAsError) {
    hostce::window::AnswerMessageBoxesWith(IDOK);
    MessageBoxW(nullptr, u"t", nullptr, MB_OK);
    EXPECT_EQ(u"Error", MessageBoxes().at(0).caption);
}

TEST_F(MessageBoxTest, OwnedBoxRecordsItsOwnerAndGivesActivationBack) {
    hostce::window::AnswerMessageBoxesWith(IDOK);
    HWND page = MakeWindow("page", WS_POPUP | WS_VISIBLE);
    HWND edit = MakeWindow("edit", WS_CHILD | WS_VISIBLE, page, 1304);
    // The record keeps the child handle as passed, while activation returns to its top-level
    // window, page.
    EXPECT_EQ(IDOK, MessageBoxW(edit, u"ERROR reading from RFID module", u"", MB_OK | MB_SETFOREGROUND));
    EXPECT_EQ(edit, MessageBoxes().at(0).owner);
    EXPECT_EQ(page, GetForegroundWindow());
    EXPECT_TRUE(IsWindowEnabled(page));
}

TEST_F(MessageBoxTest, InjectedFailureReturnsZeroAndShowsNothing) {
    hostce::InjectFault("MessageBoxW");
    EXPECT_EQ(0, MessageBoxW(nullptr, u"t", u"", MB_OK));
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(MessageBoxTest, ClosingABoxCountsAsCancelOrAsItsOnlyButton) {
    // Each row: the box's buttons and the answer that closing it gives.
    const std::pair<UINT, int> rows[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}};
    for (auto [style, expected] : rows) {
        // Copied by name: clang 14 cannot capture a structured binding.
        auto shown = std::async(std::launch::async, [style = style] { return MessageBoxW(nullptr, u"t", u"", style); });
        HWND box = instruments::WaitForMessageBox();
        ASSERT_TRUE(box);
        PostMessageW(box, WM_CLOSE, 0, 0);
        // get() returns once this box has ended, so the next round's wait cannot pick up the old
        // one.
        EXPECT_EQ(expected, shown.get()) << "style " << style;
    }
}

}  // namespace
