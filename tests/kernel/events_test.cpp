// Events: device-wide names, event data, auto-reset and manual-reset, lifetime across processes.
#include <gtest/gtest.h>

#include <signal.h>

#include <windows.h>
#include <msgqueue.h>

#include "child.h"
#include "hostce/kernel.h"
#include "support/poll_until.h"

namespace {

using kernel_test::FinishChild;
using kernel_test::InstallChild;
using kernel_test::StartChild;

// Checks the event calls from two sides: through handles, as a program uses them, and through
// hostce::kernel::FindEvent, whose snapshot shows a named event's handles, waiters, takes and sets
// across processes. Some tests start a child program with a command line such as "echo Ping Pong
// 2" and meet it through events that both sides know by name. Those tests wait for a sign from the
// child, a signalled event or a waiter count, before they look at its effects, because the two
// processes run at their own pace.
constexpr DWORD kGuardMs = 20000;  // only bounds a broken test; correct runs never reach it

// A zero timeout polls without blocking, but it is still a wait: on an auto-reset event it takes
// the signal, so a second call gives false until the next set. The order of these calls therefore
// matters. On a manual-reset event the poll changes nothing.
bool IsSet(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

TEST(Events, SetInAnotherProcessWakesTheWaitAndCarriesItsData) {
    InstallChild();
    HANDLE event = CreateEventW(NULL, FALSE, FALSE, TEXT("TagTriggerEvent"));
    ASSERT_NE(event, nullptr);
    // Our handle is open before the child starts, so the event outlives the child's own handle and
    // its set is not lost when the child ends.
    PROCESS_INFORMATION child = StartChild("set TagTriggerEvent 0x2A");
    ASSERT_NE(child.hProcess, nullptr);
    // The event comes first: even if the child has ended by the time we look, the set wins.
    HANDLE both[] = {event, child.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(GetEventData(event), 0x2Au);
    EXPECT_EQ(FinishChild(child), 0u);
    EXPECT_FALSE(IsSet(event)) << "one set woke more than one wait";
    CloseHandle(event);
}

TEST(Events, AutoResetWakesOncePerSetAndASecondSetOnASetEventIsLost) {
    HANDLE e = CreateEventW(NULL, FALSE, FALSE, NULL);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(IsSet(e));
    SetEvent(e);
    EXPECT_TRUE(IsSet(e));
    EXPECT_FALSE(IsSet(e));
    // Both sets come before any wait. The signal is a flag, not a counter, so the first poll below
    // gives true and the second false.
    EventModify(e, EVENT_SET);
    EventModify(e, EVENT_SET);
    EXPECT_TRUE(IsSet(e));
    EXPECT_FALSE(IsSet(e));
    CloseHandle(e);
}

// Another process can see who waits for an event and which sets a wait took: a set made while
// a thread waits is taken; a set reset before any wait is not; a waiter that dies stops counting.
TEST(Events, WaitersOfEveryProcessAndTheSetsTheyTookAreKnown) {
    InstallChild();
    HANDLE ping = CreateEventW(NULL, FALSE, FALSE, TEXT("Ping"));
    HANDLE pong = CreateEventW(NULL, FALSE, FALSE, TEXT("Pong"));
    // Looks the event up afresh at each call. The dereference relies on Ping existing, which holds
    // as long as the ping handle stays open.
    auto snapshot = [] { return *hostce::kernel::FindEvent(u"Ping"); };
    SetEvent(ping);
    ResetEvent(ping);
    EXPECT_EQ(snapshot().takes, 0u) << "a reset is no take";
    EXPECT_EQ(snapshot().waiters, 0u);

    PROCESS_INFORMATION child = StartChild("echo Ping Pong 2");
    ASSERT_NE(child.hProcess, nullptr);
    for (unsigned round = 1; round <= 2; ++round) {
        // Setting Ping before the child waits would let it pass without ever being seen as a
        // waiter, so the test first polls until the count rises.
        testing_support::PollUntil([&] { return snapshot().waiters > 0; });
        ASSERT_EQ(snapshot().waiters, 1u) << "round " << round;
        EXPECT_EQ(snapshot().untimed_waiters, 1u) << "the child waits without a limit";
        SetEvent(ping);
        ASSERT_EQ(WaitForSingleObject(pong, kGuardMs), WAIT_OBJECT_0) << "round " << round;
        // Pong is the child's answer, sent after its wait has returned, so the take is already
        // counted: 1 after the first round, 2 after the second. The reset above added nothing.
        EXPECT_EQ(snapshot().takes, round);
        EXPECT_FALSE(snapshot().signalled);
    }
    EXPECT_EQ(FinishChild(child), 0u);
    EXPECT_EQ(snapshot().waiters, 0u);

    child = StartChild("echo Ping Pong 1");
    testing_support::PollUntil([&] { return snapshot().waiters > 0; });
    ASSERT_EQ(snapshot().waiters, 1u);
    // SIGKILL gives the child no chance to withdraw its waiter, so the count has to notice the
    // death by itself.
    kill(pid_t(child.dwProcessId), SIGKILL);
    // The snapshot must come after the process has really ended, as kill returns without waiting
    // for that.
    WaitForSingleObject(child.hProcess, kGuardMs);
    EXPECT_EQ(snapshot().waiters, 0u) << "a dead process waits no more";
    FinishChild(child);
    CloseHandle(ping);
    CloseHandle(pong);
}

TEST(Events, TheSetCountKeepsTheSetsAWaiterMerged) {
    HANDLE e = CreateEventW(NULL, FALSE, FALSE, u"REVOZO_RELOAD");
    SetEvent(e);
    EventModify(e, EVENT_SET);
    PulseEvent(e);
    ResetEvent(e);
    EventModify(e, EVENT_SET);
    auto snapshot = hostce::kernel::FindEvent(u"REVOZO_RELOAD");
    ASSERT_TRUE(snapshot);
    // SetEvent and the two EVENT_SET calls make 3. The pulse and the reset neither add to the
    // count nor lower it.
    EXPECT_EQ(snapshot->sets, 3u);
    EXPECT_TRUE(snapshot->signalled);
    CloseHandle(e);
    // A new event under the name counts afresh.
    e = CreateEventW(NULL, FALSE, FALSE, u"REVOZO_RELOAD");
    EXPECT_EQ(hostce::kernel::FindEvent(u"REVOZO_RELOAD")->sets, 0u);
    CloseHandle(e);
}

TEST(Events, ManualResetStaysSetUntilReset) {
    // Manual-reset and signalled from the start, so both polls succeed without a set between them.
    HANDLE e = CreateEventW(NULL, TRUE, TRUE, NULL);
    EXPECT_TRUE(IsSet(e));
    EXPECT_TRUE(IsSet(e));
    EventModify(e, EVENT_RESET);
    EXPECT_FALSE(IsSet(e));
    CloseHandle(e);
}

TEST(Events, PulseWithoutWaitersLeavesTheEventReset) {
    for (BOOL manual : {FALSE, TRUE}) {
        // The event starts signalled, so a poll that gives false shows that the pulse itself
        // cleared it.
        HANDLE e = CreateEventW(NULL, manual, TRUE, NULL);
        EXPECT_TRUE(PulseEvent(e));
        EXPECT_FALSE(IsSet(e)) << "manual " << manual;
        CloseHandle(e);
    }
}

TEST(Events, PulseReleasesAThreadThatIsWaiting) {
    HANDLE e = CreateEventW(NULL, FALSE, FALSE, NULL);
    // The event is passed as the thread's parameter, since a lambda used as a thread function
    // cannot capture. The thread's exit code is the result of its wait, which is checked below.
    HANDLE thread = CreateThread(
        NULL, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), INFINITE); }, e, 0,
        NULL);
    // The waiter may not have begun yet: keep pulsing until it is released. A pulse never
    // leaves the event set, so no pulse can wake a wait that begins after it.
    while (WaitForSingleObject(thread, 1) == WAIT_TIMEOUT) PulseEvent(e);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
    EXPECT_FALSE(IsSet(e));
    CloseHandle(thread);
    CloseHandle(e);
}

TEST(Events, OpeningByNameSharesStateAndDataAndIgnoresTheCreationFlags) {
    HANDLE first = CreateEventW(NULL, FALSE, FALSE, TEXT("RfidEndScan"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Overwrites the last error, so that the check below sees what CreateEventW itself reports.
    SetLastError(0xdeadbeef);
    HANDLE second = CreateEventW(NULL, TRUE, TRUE, TEXT("RfidEndScan"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    ASSERT_NE(second, nullptr);
    // Each create returns a handle of its own to the one event, and each has to be closed.
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsSet(second)) << "initial state of the second create applied to the existing event";

    SetEventData(first, 3);
    EventModify(first, EVENT_SET);
    EXPECT_EQ(GetEventData(second), 3u);
    // This poll takes, through the second handle, the signal set through the first. The next poll,
    // through the first, must then find it gone.
    EXPECT_TRUE(IsSet(second));
    EXPECT_FALSE(IsSet(first)) << "event became manual-reset through the second create";
    EXPECT_EQ(GetEventData(first), 3u) << "the data stays with the event after the wait";

    auto snapshot = hostce::kernel::FindEvent(u"RfidEndScan");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->handles, 2u);
    CloseHandle(first);
    CloseHandle(second);
}

TEST(Events, NamesAreCaseSensitiveAndANameBelongsToOneKindOfObject) {
    // Only this event starts signalled, so the unset one below shows that the two spellings name
    // separate events.
    HANDLE a = CreateEventW(NULL, FALSE, TRUE, TEXT("KillScanThread"));
    HANDLE b = CreateEventW(NULL, FALSE, FALSE, TEXT("killscanthread"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(IsSet(b));
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 5, 16, TRUE};
    SetLastError(0xdeadbeef);
    // An event already holds this exact name, so the queue is refused instead of sharing it.
    EXPECT_EQ(CreateMsgQueue(TEXT("KillScanThread"), &options), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Events, TheLastCloseDestroysTheEvent) {
    HANDLE a = CreateEventW(NULL, FALSE, FALSE, TEXT("TagTriggerEvent"));
    HANDLE b = CreateEventW(NULL, FALSE, FALSE, TEXT("TagTriggerEvent"));
    // The data and the signal are left in place, so that the event made later under this name can
    // prove itself new by showing 0 and unset.
    SetEventData(a, 7);
    SetEvent(a);
    CloseHandle(a);
    EXPECT_TRUE(hostce::kernel::FindEvent(u"TagTriggerEvent")) << "destroyed while a handle was open";
    CloseHandle(b);
    EXPECT_FALSE(hostce::kernel::FindEvent(u"TagTriggerEvent"));

    HANDLE fresh = CreateEventW(NULL, FALSE, FALSE, TEXT("TagTriggerEvent"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(GetEventData(fresh), 0u);
    EXPECT_FALSE(IsSet(fresh));
    CloseHandle(fresh);
    // Zero also requires that no object was live when the test began.
    EXPECT_EQ(hostce::kernel::LiveObjectCount(), 0u);
}

TEST(Events, AKilledProcessNoLongerKeepsItsEventsAlive) {
    InstallChild();
    HANDLE ready = CreateEventW(NULL, FALSE, FALSE, TEXT("ChildReady"));
    PROCESS_INFORMATION child = StartChild("hold KillScanThread ChildReady");
    ASSERT_NE(child.hProcess, nullptr);
    // The child signals once it holds KillScanThread; without this wait the lookup could come too
    // early.
    ASSERT_EQ(WaitForSingleObject(ready, kGuardMs), WAIT_OBJECT_0);
    auto held = hostce::kernel::FindEvent(u"KillScanThread");
    ASSERT_TRUE(held);
    // The one handle is the child's. This process opens none, so nothing else keeps the event
    // alive once the child is dead.
    EXPECT_EQ(held->handles, 1u);

    ASSERT_TRUE(TerminateProcess(child.hProcess, 9));
    // FinishChild waits for the end of the process, so the lookup after it cannot run while the
    // child is still going down. The 9 is the code given to TerminateProcess.
    EXPECT_EQ(FinishChild(child), 9u);
    EXPECT_FALSE(hostce::kernel::FindEvent(u"KillScanThread"));
    HANDLE fresh = CreateEventW(NULL, FALSE, TRUE, TEXT("KillScanThread"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the dead process's handle kept the event";
    CloseHandle(fresh);
    CloseHandle(ready);
}

TEST(Events, CallsOnHandlesThatAreNotEventsFail) {
    HANDLE thread = CreateThread(NULL, 0, [](LPVOID) -> DWORD { return 0; }, NULL, 0, NULL);
    HANDLE closed = CreateEventW(NULL, FALSE, FALSE, NULL);
    // Create no handle between this close and the last use of the closed one: its value could be
    // handed out again and the calls would then succeed.
    CloseHandle(closed);
    // Each row: a handle that no event call may accept.
    const struct {
        const char* what;
        HANDLE handle;
    } rows[] = {{"null", NULL}, {"closed event", closed}, {"thread", thread}, {"never issued", (HANDLE)0x7777}};
    for (const auto& row : rows) {
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(EventModify(row.handle, EVENT_SET)) << row.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE)) << row.what;
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(SetEventData(row.handle, 1)) << row.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE)) << row.what;
        SetLastError(0xdeadbeef);
        // 0 is also the data of a new event, so only the last error tells a failure from a real
        // value.
        EXPECT_EQ(GetEventData(row.handle), 0u) << row.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE)) << row.what;
    }
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CloseHandle(closed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

TEST(Events, BadArgumentsAreRefused) {
    HANDLE e = CreateEventW(NULL, FALSE, FALSE, NULL);
    SetLastError(0xdeadbeef);
    // 0 is none of the actions set, reset or pulse.
    EXPECT_FALSE(EventModify(e, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    CloseHandle(e);

    // MAX_PATH letters and the terminator need one unit more than MAX_PATH. Such a name is
    // refused, not cut short, as cutting could make two long names meet in one event.
    std::u16string too_long(MAX_PATH, u'x');
    SetLastError(0xdeadbeef);
    EXPECT_EQ(CreateEventW(NULL, FALSE, FALSE, too_long.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
