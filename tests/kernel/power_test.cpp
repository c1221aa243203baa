// The power manager: transitions delivered to registered queues (also from another process),
// raw messages, registrations ending, policy and system power records.
#include <gtest/gtest.h>

#include <windows.h>
#include <msgqueue.h>
#include <pm.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "hostce/power_manager.h"

namespace {

namespace power = hostce::power;

// Registers message queues for power notifications, delivers transitions or raw bytes to them, and
// checks what each queue receives and how many the delivery reports. Queues come from PowerQueue
// and are mostly read back through ReadBroadcast, which never waits, so a delivery must be
// complete before the read. The later tests call the policy and system power functions and compare
// the records kept of them. Registrations and records are shared state checked by exact counts, so
// a test holds only when it starts with none left over. The size here is 16 bytes of padded header
// plus 260 * 2.
constexpr DWORD kPowerMessageBytes = 536;  // header and 260 characters of state name

// Makes the read end of an unnamed queue with room for five messages, the number the full-queue
// test fills. The caller closes it.
HANDLE PowerQueue() {
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 5, kPowerMessageBytes, TRUE};
    return CreateMsgQueue(NULL, &options);
}

// A copy of one message that outlives the read buffer. When fewer bytes than a full header arrive,
// only size is set and the rest stays zero.
struct Broadcast {
    DWORD size = 0;
    DWORD message = 0, flags = 0, length = 0;
    std::u16string name;
};

// Reads one message without waiting; size 0 when there was none.
Broadcast ReadBroadcast(HANDLE queue) {
    // Aligned for DWORD access, because the bytes are read through a POWER_BROADCAST pointer
    // below.
    alignas(4) uint8_t buffer[kPowerMessageBytes] = {};
    DWORD read = 0, flags = 0;
    Broadcast b;
    if (!ReadMsgQueue(queue, buffer, sizeof buffer, &read, 0, &flags)) return b;
    b.size = read;
    if (read < sizeof(POWER_BROADCAST)) return b;
    const auto* pb = reinterpret_cast<const POWER_BROADCAST*>(buffer);
    b.message = pb->Message;
    b.flags = pb->Flags;
    b.length = pb->Length;
    // The name starts at byte 12, before the padded end of the struct. Taking the smaller of the
    // stated and the received length keeps the copy inside the message: 34 bytes read with Length
    // 22 give min(11, 11) = 11 characters, the terminator among them.
    b.name.assign(pb->SystemPowerState, std::min<size_t>(pb->Length / 2, (read - 12) / 2));
    return b;
}

TEST(Power, ATransitionReachesEveryQueueRegisteredForTransitions) {
    HANDLE transitions = PowerQueue();
    HANDLE all = PowerQueue();
    HANDLE resume_only = PowerQueue();
    HANDLE n1 = RequestPowerNotifications(transitions, PBT_TRANSITION);
    HANDLE n2 = RequestPowerNotifications(all, POWER_NOTIFY_ALL);
    HANDLE n3 = RequestPowerNotifications(resume_only, PBT_RESUME);
    ASSERT_TRUE(n1 && n2 && n3);
    EXPECT_EQ(power::RegisteredQueueCount(), 3u);

    // The mask decides who is reached: the transition queue and the all-events queue take it, the
    // resume-only one does not, so 2 of 3.
    EXPECT_EQ(power::DeliverTransition(POWER_STATE_UNATTENDED, u"unattended"), 2u);
    for (HANDLE q : {transitions, all}) {
        Broadcast b = ReadBroadcast(q);
        // The header's 12 bytes, then ten letters and a terminator at two bytes each.
        EXPECT_EQ(b.size, 12u + 22u);
        EXPECT_EQ(b.message, DWORD(PBT_TRANSITION));
        EXPECT_EQ(b.flags, DWORD(POWER_STATE_UNATTENDED));
        EXPECT_EQ(b.length, 22u);
        // The explicit 11 keeps the terminator in the expected string; without a count the literal
        // would end after ten characters.
        EXPECT_EQ(b.name, std::u16string(u"unattended", 11));
        EXPECT_EQ(ReadBroadcast(q).size, 0u) << "one transition arrived twice";
    }
    EXPECT_EQ(ReadBroadcast(resume_only).size, 0u);
    for (HANDLE n : {n1, n2, n3}) EXPECT_EQ(StopPowerNotifications(n), DWORD(ERROR_SUCCESS));
    for (HANDLE q : {transitions, all, resume_only}) CloseMsgQueue(q);
}

// A registered queue shows whether its message has been read and its reader waits again.
TEST(Power, ARegisteredQueueShowsItsUnreadMessagesAndItsWaiters) {
    HANDLE queue = PowerQueue();
    HANDLE notifications = RequestPowerNotifications(queue, PBT_TRANSITION);
    // Expects exactly one registration and returns it. With none it gives 99s, which fail the
    // comparisons instead of reading the front of an empty vector.
    auto only = [] {
        auto queues = power::RegisteredQueues();
        EXPECT_EQ(queues.size(), 1u);
        return queues.empty() ? power::RegisteredQueue{99, 99} : queues.front();
    };
    EXPECT_EQ(only().messages, 0u);
    EXPECT_EQ(only().waiters, 0u);
    ASSERT_EQ(power::DeliverTransition(POWER_STATE_ON, u"on"), 1u);
    EXPECT_EQ(only().messages, 1u);

    // Auto-reset, so each set releases one wait. The first is used up by the reader's single wait
    // and cannot also end the wait on both handles.
    HANDLE go = CreateEventW(NULL, FALSE, FALSE, NULL);
    std::thread reader([&] {
        // Empties the queue, then stops at the event, so the main thread can see the message gone
        // before the reader waits on the queue again.
        ReadBroadcast(queue);
        WaitForSingleObject(go, INFINITE);
        HANDLE both[] = {queue, go};
        WaitForMultipleObjects(2, both, FALSE, INFINITE);
    });
    while (only().messages != 0) std::this_thread::yield();
    // Lets the reader go on to its second wait, the one that includes the queue and so must raise
    // the waiter count.
    SetEvent(go);
    while (only().waiters == 0) std::this_thread::yield();
    EXPECT_EQ(only().messages, 0u);
    EXPECT_EQ(only().waiters, 1u);
    // The queue is empty, so only this set can end the wait on both handles and let the join
    // return.
    SetEvent(go);
    reader.join();
    EXPECT_EQ(only().waiters, 0u);
    StopPowerNotifications(notifications);
    EXPECT_TRUE(power::RegisteredQueues().empty());
    CloseMsgQueue(queue);
    CloseHandle(go);
}

// An empty name with its terminator would need just 14 bytes, less than the padded struct of 16.
// The message must still have the full size, or a reader that checks for a whole POWER_BROADCAST,
// as ReadBroadcast does, would turn it away.
TEST(Power, AShortStateNameStillMakesAFullHeader) {
    HANDLE q = PowerQueue();
    HANDLE n = RequestPowerNotifications(q, PBT_TRANSITION);
    power::DeliverTransition(POWER_STATE_ON, u"");
    Broadcast b = ReadBroadcast(q);
    EXPECT_EQ(b.size, sizeof(POWER_BROADCAST));
    EXPECT_EQ(b.flags, DWORD(POWER_STATE_ON));
    StopPowerNotifications(n);
    CloseMsgQueue(q);
}

TEST(Power, ATransitionDeliveredByAnotherProcessArrives) {
    kernel_test::InstallChild();
    HANDLE q = PowerQueue();
    HANDLE n = RequestPowerNotifications(q, PBT_TRANSITION);
    PROCESS_INFORMATION child = kernel_test::StartChild("power 0x00410000 resuming");
    ASSERT_NE(child.hProcess, nullptr);
    // The child's exit code is its delivery count. Waiting for its end also puts the message in
    // the queue before the read below, which does not wait.
    EXPECT_EQ(kernel_test::FinishChild(child), 1u) << "queues the other process reached";
    Broadcast b = ReadBroadcast(q);
    EXPECT_EQ(b.flags, DWORD(POWER_STATE_ON | POWER_STATE_UNATTENDED));
    EXPECT_EQ(b.name, std::u16string(u"resuming", 9));
    StopPowerNotifications(n);
    CloseMsgQueue(q);
}

TEST(Power, RawMessagesArriveAsTheyAreWhenTheyFit) {
    HANDLE q = PowerQueue();
    HANDLE n = RequestPowerNotifications(q, PBT_TRANSITION);
    const uint8_t twelve[12] = {1, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0};
    // One byte over the queue's message limit, so no queue can take it.
    std::vector<uint8_t> too_big(kPowerMessageBytes + 1, 0);
    EXPECT_EQ(power::DeliverRaw(twelve, sizeof twelve), 1u);
    EXPECT_EQ(power::DeliverRaw(too_big.data(), too_big.size()), 0u);
    EXPECT_EQ(power::DeliverRaw(nullptr, 0), 1u);  // an empty message needs no bytes
    uint8_t buffer[kPowerMessageBytes];
    DWORD read = 0;
    // Read directly, since ReadBroadcast would drop the contents of a message shorter than the
    // padded struct.
    ASSERT_TRUE(ReadMsgQueue(q, buffer, sizeof buffer, &read, 0, NULL));
    EXPECT_EQ(read, 12u);
    EXPECT_EQ(std::memcmp(buffer, twelve, 12), 0);
    // A value the call must overwrite, so that the zero below is known to come from the empty
    // message.
    read = 99;
    ASSERT_TRUE(ReadMsgQueue(q, buffer, sizeof buffer, &read, 0, NULL));
    EXPECT_EQ(read, 0u);
    // A read end is signalled while it holds messages; the timeout shows that the oversized one
    // left nothing behind.
    EXPECT_EQ(WaitForSingleObject(q, 0), WAIT_TIMEOUT);
    StopPowerNotifications(n);
    CloseMsgQueue(q);
}

TEST(Power, AFullQueueLosesTheTransition) {
    HANDLE q = PowerQueue();
    HANDLE n = RequestPowerNotifications(q, PBT_TRANSITION);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(power::DeliverTransition(POWER_STATE_ON, u"on"), 1u) << i;
    // Nothing has read the five messages, so the sixth finds no room. It is dropped and counted as
    // reaching no queue; the earlier ones stay.
    EXPECT_EQ(power::DeliverTransition(POWER_STATE_ON, u"on"), 0u);
    StopPowerNotifications(n);
    CloseMsgQueue(q);
}

TEST(Power, ARegistrationEndsWithStopOrWithItsQueue) {
    HANDLE stopped = PowerQueue();
    HANDLE closed = PowerQueue();
    HANDLE n1 = RequestPowerNotifications(stopped, PBT_TRANSITION);
    HANDLE n2 = RequestPowerNotifications(closed, PBT_TRANSITION);
    EXPECT_EQ(StopPowerNotifications(n1), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(StopPowerNotifications(n1), DWORD(ERROR_INVALID_HANDLE)) << "stopped twice";
    // Closing the queue ends its registration without a stop call, which brings the count to zero
    // as the other was stopped above.
    CloseMsgQueue(closed);
    EXPECT_EQ(power::RegisteredQueueCount(), 0u);
    EXPECT_EQ(power::DeliverTransition(POWER_STATE_ON, u"on"), 0u);
    EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_TIMEOUT);
    EXPECT_EQ(StopPowerNotifications(n2), DWORD(ERROR_SUCCESS)) << "the handle outlives its registration";
    CloseMsgQueue(stopped);
}

TEST(Power, OnlyMessageQueuesCanBeRegistered) {
    HANDLE event = CreateEventW(NULL, FALSE, FALSE, NULL);
    // A live handle of the wrong kind, a null and a number that was never handed out must all give
    // the same error.
    for (HANDLE h : {event, (HANDLE)NULL, (HANDLE)0x7777}) {
        SetLastError(0xdeadbeef);
        EXPECT_EQ(RequestPowerNotifications(h, PBT_TRANSITION), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    EXPECT_EQ(StopPowerNotifications(event), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(event);
}

TEST(Power, PolicyNotificationsAreCountedAndRecorded) {
    // Each row: a call, and the unattended-mode count after it.
    const struct {
        DWORD message, data;
        int count;
    } rows[] = {
        {PPN_UNATTENDEDMODE, TRUE, 1}, {PPN_UNATTENDEDMODE, TRUE, 2},   {PPN_APPBUTTONPRESSED, 0, 2},
        {PPN_UNATTENDEDMODE, FALSE, 1}, {PPN_UNATTENDEDMODE, FALSE, 0}, {PPN_UNATTENDEDMODE, FALSE, 0},
    };
    // The calls nest: two enters need two leaves. The app button row leaves the count at 2, and
    // the last leave, made at zero, keeps it at zero instead of going to -1.
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_TRUE(PowerPolicyNotify(rows[i].message, rows[i].data));
        EXPECT_EQ(power::UnattendedModeCount(), rows[i].count) << "after row " << i;
    }
    auto calls = power::PolicyCalls();
    // Every call leaves a record, even those that did not change the count.
    ASSERT_EQ(calls.size(), std::size(rows));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].message, rows[i].message) << "record " << i;
        EXPECT_EQ(calls[i].data, rows[i].data) << "record " << i;
        EXPECT_EQ(calls[i].pid, int(GetCurrentProcessId())) << "record " << i;
    }
}

TEST(Power, SystemPowerStateRequestsAreRecordedInOrder) {
    EXPECT_EQ(SetSystemPowerState(NULL, POWER_STATE_RESET, POWER_FORCE), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(SetSystemPowerState(TEXT("suspend"), 0, POWER_NAME), DWORD(ERROR_SUCCESS));
    auto requests = power::SystemPowerRequests();
    ASSERT_EQ(requests.size(), 2u);
    // A null state name is recorded as an empty string; such a request is told by its flags.
    EXPECT_EQ(requests[0].state, u"");
    EXPECT_EQ(requests[0].state_flags, DWORD(POWER_STATE_RESET));
    EXPECT_EQ(requests[0].options, DWORD(POWER_FORCE));
    EXPECT_EQ(requests[1].state, u"suspend");
    EXPECT_EQ(requests[1].options, DWORD(POWER_NAME));
}

TEST(Power, AResetGoesToTheResetProcedureOnceItIsRecorded) {
    std::vector<size_t> recorded_before_reset;
    power::SetResetProcedure([&] { recorded_before_reset.push_back(power::SystemPowerRequests().size()); });
    SetSystemPowerState(TEXT("suspend"), POWER_STATE_SUSPEND, POWER_NAME);
    EXPECT_TRUE(recorded_before_reset.empty()) << "a suspend is no reset";
    EXPECT_EQ(SetSystemPowerState(NULL, POWER_STATE_RESET, POWER_FORCE), DWORD(ERROR_SUCCESS));
    // The procedure ran once and already saw two records, the suspend and the reset itself, so
    // recording comes before the reset.
    EXPECT_EQ(recorded_before_reset, std::vector<size_t>{2});
}

}  // namespace
