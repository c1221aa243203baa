// Waits over several objects: index order, consumption, time-outs on device time, threads.
#include <gtest/gtest.h>

#include <windows.h>
#include <msgqueue.h>

#include <vector>

#include <thread>

#include "hostce/clock.h"
#include "hostce/kernel.h"

namespace {

// Checks which object a wait over several handles reports, what it consumes and how long it takes.
// This helper owns a row of initially unset events, and its wait returns the index of the one that
// satisfied it; TRUE for an event makes it manual-reset. Other tests mix in thread handles and a
// queue's read end, which a wait reports without using up, unlike an auto-reset event. Tests of
// time-outs switch to the manual clock first, so that they can check or skip time exactly.
struct Events {
    explicit Events(std::vector<BOOL> manual) {
        for (BOOL m : manual) handles.push_back(CreateEventW(NULL, m, FALSE, NULL));
    }
    ~Events() {
        for (HANDLE h : handles) CloseHandle(h);
    }
    DWORD Wait(DWORD ms = 0) { return WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, ms); }
    std::vector<HANDLE> handles;
};

TEST(Waits, TheLowestSignalledIndexWinsAndOnlyItIsConsumed) {
    Events e({FALSE, FALSE, FALSE});
    // Setting index 2 before index 1 shows that position decides the winner, not the order of the
    // sets.
    SetEvent(e.handles[2]);
    SetEvent(e.handles[1]);
    // Expected results of successive waits: each takes the lowest set event only.
    const DWORD expected[] = {WAIT_OBJECT_0 + 1, WAIT_OBJECT_0 + 2, WAIT_TIMEOUT};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(e.Wait(), expected[i]) << "wait #" << i;
}

TEST(Waits, AManualResetEventAtALowerIndexHidesTheOthersUntilReset) {
    Events e({TRUE, FALSE});
    SetEvent(e.handles[0]);
    SetEvent(e.handles[1]);
    EXPECT_EQ(e.Wait(), WAIT_OBJECT_0);
    // A manual-reset event survives the wait, so index 0 wins again and index 1 is neither
    // reported nor consumed until the reset.
    EXPECT_EQ(e.Wait(), WAIT_OBJECT_0);
    ResetEvent(e.handles[0]);
    EXPECT_EQ(e.Wait(), WAIT_OBJECT_0 + 1) << "the auto-reset event was consumed behind the manual one";
    EXPECT_EQ(e.Wait(), WAIT_TIMEOUT);
}

TEST(Waits, ATimeOutRunsOnDeviceTimeAndASatisfiedWaitTakesNone) {
    // On the manual clock a time-out moves the tick count by exactly its limit, here from 5000 to
    // 5025, so the checks can be exact.
    hostce::clock::SetManual(true);
    hostce::clock::SetTickNow(5000);
    Events e({FALSE, FALSE});
    EXPECT_EQ(e.Wait(25), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount(), 5025u);
    SetEvent(e.handles[1]);
    EXPECT_EQ(e.Wait(25), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(GetTickCount(), 5025u);
    // This also shows that the satisfied wait reset its event. A zero limit adds nothing to the
    // clock.
    EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount(), 5025u);
}

TEST(Waits, AnInfiniteWaitEndsWhenAnotherThreadSets) {
    Events e({FALSE, FALSE});
    HANDLE setter = CreateThread(
        NULL, 0,
        [](LPVOID p) -> DWORD {
            // The pause lets the main thread start waiting first. An earlier set would still be
            // found, because an auto-reset event stays set until a wait takes it.
            Sleep(5);
            return SetEvent(static_cast<HANDLE>(p));
        },
        e.handles[1], 0, NULL);
    EXPECT_EQ(e.Wait(INFINITE), WAIT_OBJECT_0 + 1);
    WaitForSingleObject(setter, INFINITE);
    CloseHandle(setter);
}

TEST(Waits, BadCallsFail) {
    // Both events start set, so a wait that failed to refuse its arguments would succeed instead
    // of timing out.
    HANDLE event = CreateEventW(NULL, FALSE, TRUE, NULL);
    HANDLE closed = CreateEventW(NULL, FALSE, TRUE, NULL);
    CloseHandle(closed);
    // Each row: the handles, whether to wait for all, and the error of the failed wait.
    const struct {
        const char* what;
        std::vector<HANDLE> handles;
        BOOL wait_all;
        DWORD error;
    } rows[] = {
        {"wait for all", {event}, TRUE, ERROR_INVALID_PARAMETER},
        {"no handles", {}, FALSE, ERROR_INVALID_PARAMETER},
        {"too many handles", std::vector<HANDLE>(MAXIMUM_WAIT_OBJECTS + 1, event), FALSE, ERROR_INVALID_PARAMETER},
        {"closed handle after a set one", {event, closed}, FALSE, ERROR_INVALID_HANDLE},
        {"null handle", {NULL}, FALSE, ERROR_INVALID_HANDLE},
        {"pseudo-handle of the current thread", {GetCurrentThread()}, FALSE, ERROR_INVALID_HANDLE},
    };
    // The row with a closed handle behind a set event requires every handle to be checked before
    // one is consumed. Otherwise index 0 would satisfy the wait, and the event would no longer be
    // set for the check after the loop.
    for (const auto& row : rows) {
        SetLastError(0xdeadbeef);
        EXPECT_EQ(WaitForMultipleObjects(DWORD(row.handles.size()), row.handles.data(), row.wait_all, 0), WAIT_FAILED)
            << row.what;
        EXPECT_EQ(GetLastError(), row.error) << row.what;
    }
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "a failed wait consumed the set event";
    CloseHandle(event);
}

TEST(Waits, AThreadHandleIsSignalledWhenTheThreadEnds) {
    // The thread blocks on this event, so it is certain to be running during the checks made
    // before the set.
    HANDLE go = CreateEventW(NULL, FALSE, FALSE, NULL);
    HANDLE thread = CreateThread(
        NULL, 0,
        [](LPVOID p) -> DWORD {
            WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
            return 42;
        },
        go, 0, NULL);
    ASSERT_NE(thread, nullptr);
    DWORD code = 0;
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    // Until a thread ends, its exit code reads as STILL_ACTIVE, so the call succeeding does not
    // mean that the thread has finished.
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
    CloseHandle(thread);
    CloseHandle(go);
}

TEST(Waits, ExitThreadEndsTheThreadWithItsCode) {
    HANDLE thread = CreateThread(
        NULL, 0,
        [](LPVOID) -> DWORD {
            // ExitThread does not return, so the thread's code is 7 and the 1 below is never used.
            ExitThread(7);
            return 1;
        },
        NULL, 0, NULL);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);
}

TEST(Waits, EventsQueuesAndThreadsInOneWait) {
    HANDLE kill = CreateEventW(NULL, FALSE, FALSE, NULL);
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 5, 16, TRUE};
    HANDLE reader = CreateMsgQueue(NULL, &options);
    options.bReadAccess = FALSE;
    HANDLE writer = OpenMsgQueue(GetCurrentProcess(), reader, &options);
    HANDLE thread = CreateThread(NULL, 0, [](LPVOID) -> DWORD { return 0; }, NULL, CREATE_SUSPENDED, NULL);
    // The order matters: the reader at index 0 hides the other two while a message is queued, and
    // the event at index 1 hides the thread.
    HANDLE handles[] = {reader, kill, thread};

    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_TIMEOUT);
    char message[] = "on";
    // The length 2 leaves out the terminating zero, and the read below expects the same count.
    WriteMsgQueue(writer, message, 2, 0, 0);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0) << "the wait took the message";
    char buffer[16];
    DWORD read = 0, flags = 0;
    // Reading empties the queue, which ends the reader's signal; without it the next wait would
    // report index 0 again.
    EXPECT_TRUE(ReadMsgQueue(reader, buffer, sizeof buffer, &read, 0, &flags));
    EXPECT_EQ(read, 2u);

    SetEvent(kill);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    ResumeThread(thread);
    // The wait before reset the auto-reset event, so the thread is now the only handle that can
    // satisfy this one. It has no limit because the resumed thread needs time to end.
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, INFINITE), WAIT_OBJECT_0 + 2);
    for (HANDLE h : {reader, writer, kill, thread}) CloseHandle(h);
}

}  // namespace

namespace {

// A set made once the waiter is counted is taken by that wait, never lost to a reset the
// waiter made before it began; a wait with a time limit is not counted.
TEST(Waits, UntimedWaitersOfANamedEventAreKnownFromTheStartOfTheirWait) {
    HANDLE named = CreateEventW(NULL, FALSE, FALSE, u"TagTriggerEvent");
    HANDLE other = CreateEventW(NULL, FALSE, FALSE, NULL);
    // The event is looked up by name on every call, so this must not be called once the handles
    // are closed.
    auto waiters = [] { return hostce::kernel::FindEvent(u"TagTriggerEvent")->untimed_waiters; };
    EXPECT_EQ(waiters(), 0u);
    HANDLE both[2] = {other, named};
    // The wait of 25 then runs on device time.
    hostce::clock::SetManual(true);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 25), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(waiters(), 0u) << "a timed wait is not counted, during or after";
    DWORD result = 0;
    std::thread waiter([&] { result = WaitForMultipleObjects(2, both, FALSE, INFINITE); });
    while (waiters() == 0) std::this_thread::yield();
    // The loop above holds the set back until the wait is counted. The waiter may not be blocked
    // yet at that moment, and the set must still reach it.
    SetEvent(named);
    waiter.join();
    // The result is read after the join, which orders the waiter's store before it. The named
    // event sits at index 1 of the array.
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
    EXPECT_EQ(waiters(), 0u) << "the wait is over";
    CloseHandle(named);
    CloseHandle(other);
}

}  // namespace
