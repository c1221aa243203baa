// Threads: ids, suspended start, priorities as recorded, critical sections.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "hostce/kernel.h"

namespace {

// Exercises threads through their handles and critical sections through contention. A thread
// created suspended gives a fixed state to inspect: it is unsignalled, keeps its priority
// settings, and runs only after ResumeThread, so a test must resume it before waiting without
// limit. Priorities can be set and read on two scales, and the kernel's list of changes is
// compared with the calls made. The critical section tests need a second thread, because the owner
// can always enter again.
TEST(Threads, TheThreadIdOutIsTheIdTheThreadSeesAndASuspendedThreadWaitsForResume) {
    static DWORD seen_id;
    DWORD id = 0;
    HANDLE thread = CreateThread(
        NULL, 0,
        [](LPVOID) -> DWORD {
            // The variable is static so that a lambda without captures can reach it. It is read
            // only after the wait on the thread, which orders this store before the read.
            seen_id = GetCurrentThreadId();
            return 0;
        },
        NULL, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(hostce::kernel::ThreadIdOf(thread), id);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    // ResumeThread returns the suspend count from before the call, so 1 means this call set the
    // thread going.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(seen_id, id);
    CloseHandle(thread);
}

TEST(Threads, PrioritiesAreRecordedPerThreadOnTheCeScale) {
    // Staying suspended keeps the thread from ending while its priorities are changed and read.
    HANDLE other = CreateThread(NULL, 0, [](LPVOID) -> DWORD { return 0; }, NULL, CREATE_SUSPENDED, NULL);
    DWORD other_id = hostce::kernel::ThreadIdOf(other);
    DWORD self_id = GetCurrentThreadId();
    EXPECT_EQ(GetThreadPriority(other), THREAD_PRIORITY_NORMAL);
    // Levels 0 to 7 correspond to CE priorities 248 to 255, so normal, level 3, reads as 251.
    EXPECT_EQ(CeGetThreadPriority(other), 251);

    // Each row: a thread, a call with its value, and what both getters report afterwards.
    const struct {
        HANDLE thread;
        bool ce_call;
        int value;
        // Within the band the level is the CE priority less 248: 250 gives 2 and 255 gives 7. A
        // priority of 100 lies below the band and reads as time critical, while the CE getter
        // still reports 100.
        int level;
        int ce;
    } rows[] = {
        {GetCurrentThread(), false, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, 250},
        {other, true, 250, THREAD_PRIORITY_ABOVE_NORMAL, 250},
        {other, true, 100, THREAD_PRIORITY_TIME_CRITICAL, 100},
        {other, false, THREAD_PRIORITY_IDLE, THREAD_PRIORITY_IDLE, 255},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        // Either setter changes the one priority behind both getters, which is why both are
        // checked after each call.
        BOOL ok = row.ce_call ? CeSetThreadPriority(row.thread, row.value) : SetThreadPriority(row.thread, row.value);
        EXPECT_TRUE(ok) << "row " << i;
        EXPECT_EQ(GetThreadPriority(row.thread), row.level) << "row " << i;
        EXPECT_EQ(CeGetThreadPriority(row.thread), row.ce) << "row " << i;
    }
    EXPECT_EQ(hostce::kernel::CePriorityOf(self_id), 250) << "a change to the other thread reached this one";
    EXPECT_EQ(hostce::kernel::CePriorityOf(other_id), 255);

    // Changes are listed in call order with the value as it was passed, not converted: the first
    // entry holds level 2, not 250.
    const std::vector<hostce::kernel::PriorityChange> expected = {
        {self_id, "SetThreadPriority", 2},
        {other_id, "CeSetThreadPriority", 250},
        {other_id, "CeSetThreadPriority", 100},
        {other_id, "SetThreadPriority", 7},
    };
    auto actual = hostce::kernel::PriorityChanges();
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].thread, expected[i].thread) << "change " << i;
        EXPECT_EQ(actual[i].call, expected[i].call) << "change " << i;
        EXPECT_EQ(actual[i].value, expected[i].value) << "change " << i;
    }
    ResumeThread(other);
    WaitForSingleObject(other, INFINITE);
    CloseHandle(other);
}

TEST(Threads, BadPriorityCallsFailAndRecordNothing) {
    // Each row: a call that must fail, and its error.
    const struct {
        const char* what;
        // The values sit just outside the limits: levels run from 0 to 7 and CE priorities end at
        // 255.
        BOOL (*call)();
        DWORD error;
    } rows[] = {
        {"level below the range", [] { return SetThreadPriority(GetCurrentThread(), -1); }, ERROR_INVALID_PARAMETER},
        {"level above the range", [] { return SetThreadPriority(GetCurrentThread(), 8); }, ERROR_INVALID_PARAMETER},
        {"CE priority above 255", [] { return CeSetThreadPriority(GetCurrentThread(), 256); }, ERROR_INVALID_PARAMETER},
        {"not a thread handle", [] { return SetThreadPriority((HANDLE)0x7777, 2); }, ERROR_INVALID_HANDLE},
    };
    for (const auto& row : rows) {
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(row.call()) << row.what;
        EXPECT_EQ(GetLastError(), row.error) << row.what;
    }
    // The getter has no separate success flag, so failure shows as a reserved return value.
    EXPECT_EQ(GetThreadPriority((HANDLE)0x7777), THREAD_PRIORITY_ERROR_RETURN);
    // This and the exact count in the test before hold only if the list is empty when a test
    // starts.
    EXPECT_TRUE(hostce::kernel::PriorityChanges().empty());
}

struct Contender {
    CRITICAL_SECTION* cs;
    BOOL entered;
};

// Tries the critical section from another thread; leaves it again when it got in.
BOOL EnteredFromAnotherThread(CRITICAL_SECTION* cs) {
    // The thread gets a pointer to this local, which stays valid because the function waits for
    // the thread before returning.
    Contender c{cs, FALSE};
    HANDLE t = CreateThread(
        NULL, 0,
        [](LPVOID p) -> DWORD {
            auto* c = static_cast<Contender*>(p);
            // Trying instead of entering lets the thread report a held section; a blocking enter
            // would deadlock with the caller, which waits for this thread while it may own the
            // section.
            c->entered = TryEnterCriticalSection(c->cs);
            // A section must be left by the thread that entered it, so the caller could not do
            // this afterwards.
            if (c->entered) LeaveCriticalSection(c->cs);
            return 0;
        },
        &c, 0, NULL);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return c.entered;
}

TEST(CriticalSections, AreRecursiveAndHeldUntilTheLastLeave) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs)) << "not recursive";
    EXPECT_FALSE(EnteredFromAnotherThread(&cs));
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(EnteredFromAnotherThread(&cs)) << "released by the first of two leaves";
    // Two entries need two leaves, and only this one brings the count back to zero.
    LeaveCriticalSection(&cs);
    EXPECT_TRUE(EnteredFromAnotherThread(&cs));
    DeleteCriticalSection(&cs);
}

TEST(CriticalSections, ExcludeOtherThreads) {
    struct Shared {
        CRITICAL_SECTION cs;
        long counter = 0;
    } shared;
    InitializeCriticalSection(&shared.cs);
    auto work = [](LPVOID p) -> DWORD {
        auto* s = static_cast<Shared*>(p);
        for (int i = 0; i < 20000; ++i) {
            EnterCriticalSection(&s->cs);
            long v = s->counter;  // a lost update shows when two threads are inside at once
            s->counter = v + 1;
            LeaveCriticalSection(&s->cs);
        }
        return 0;
    };
    HANDLE threads[] = {CreateThread(NULL, 0, work, &shared, 0, NULL), CreateThread(NULL, 0, work, &shared, 0, NULL)};
    // Both threads must end before the counter is read and the section deleted. Two threads of
    // 20000 rounds give 40000 if no update is lost.
    for (HANDLE t : threads) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    EXPECT_EQ(shared.counter, 40000);
    DeleteCriticalSection(&shared.cs);
}

}  // namespace
