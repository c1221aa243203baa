// The device's input stream: keybd_event records, sharing between processes, clearing.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <windows.h>

#include "device/input_stream.h"
#include "hostce/append_file.h"
#include "hostce/clock.h"

namespace {

using device::InputEvent;

// Sends keys through keybd_event and compares what ReadInputEvents returns, which is the whole
// stream in order of arrival. A record also carries the clock's tick at the time of sending, so
// the tests that compare records set the clock to manual first. The stream is a file shared by the
// device's processes, which lets one test append a stray tail to it and another write to it from
// two processes.
std::string Show(const std::vector<InputEvent>& events) {
    std::string out;
    for (const auto& event : events) out += "  " + device::Describe(event) + "\n";
    return out;
}

void ExpectEvents(const std::vector<InputEvent>& actual, const std::vector<InputEvent>& expected) {
    EXPECT_TRUE(actual == expected) << "expected:\n" << Show(expected) << "actual:\n" << Show(actual);
}

TEST(InputStream, EachEventIsStoredWithEveryFieldAndItsTick) {
    hostce::clock::SetManual(true);
    hostce::clock::SetTickNow(0xFFFFFFF0u);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_SILENT, 0);
    // 0xFFFFFFF0 + 0x20 passes 32 bits, so the second record's tick is 0x10.
    Sleep(0x20);
    keybd_event(0xFF, 0x2A, KEYEVENTF_KEYUP | KEYEVENTF_EXTENDEDKEY, 0xDEADBEEF);
    ExpectEvents(device::ReadInputEvents(), {{VK_SHIFT, 0, KEYEVENTF_SILENT, 0, 0xFFFFFFF0u},
                                             {0xFF, 0x2A, KEYEVENTF_KEYUP | KEYEVENTF_EXTENDEDKEY, 0xDEADBEEF, 0x10}});
}

TEST(InputStream, ClearEmptiesTheStreamAndLaterEventsStillArrive) {
    hostce::clock::SetManual(true);
    hostce::clock::SetTickNow(5);
    keybd_event('A', 0, 0, 0);
    device::ClearInputStream();
    ExpectEvents(device::ReadInputEvents(), {});
    // The clock has not moved, so this record has tick 5 too and only its key tells it from the
    // cleared one.
    keybd_event('B', 0, 0, 0);
    ExpectEvents(device::ReadInputEvents(), {{'B', 0, 0, 0, 5}});
}

TEST(InputStream, EmptyWhenNothingWasSent) {
    ExpectEvents(device::ReadInputEvents(), {});
    device::ClearInputStream();
    ExpectEvents(device::ReadInputEvents(), {});
}

TEST(InputStream, ATornLastRecordIsLeftOut) {
    hostce::clock::SetManual(true);
    hostce::clock::SetTickNow(7);
    keybd_event('A', 0, 0, 0);
    // Four bytes stand for a write cut short; the reader must drop them and keep the record
    // before.
    ASSERT_TRUE(hostce::AppendToFile(device::InputStreamPath(), "torn"));
    ExpectEvents(device::ReadInputEvents(), {{'A', 0, 0, 0, 7}});
}

// Two processes of one device send at once: every event arrives whole, each process's in order.
TEST(InputStream, EventsOfSeveralProcessesShareOneStream) {
    constexpr uint32_t kEvents = 2000;
    keybd_event(VK_SPACE, 0, 0, 0);  // the parent's descriptor is open before the fork
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The counter travels in the extra field, where a lost, doubled or reordered event shows
        // up.
        for (uint32_t i = 0; i < kEvents; ++i) keybd_event('C', 0, 0, i);
        // _exit skips the exit handlers that the child inherited from the test program.
        _exit(0);
    }
    for (uint32_t i = 0; i < kEvents; ++i) keybd_event('P', 0, 0, i);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto events = device::ReadInputEvents();
    ASSERT_EQ(events.size(), size_t(2 * kEvents + 1));
    uint32_t next_parent = 0, next_child = 0;
    // Starts at 1 to pass over the space sent before the fork. The senders may interleave freely,
    // so each has its own counter: P0 C0 C1 P1 is fine, P0 P2 fails.
    for (size_t i = 1; i < events.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i) + ": " + device::Describe(events[i]));
        ASSERT_TRUE(events[i].vk == 'P' || events[i].vk == 'C');
        uint32_t& next = events[i].vk == 'P' ? next_parent : next_child;
        ASSERT_EQ(events[i].extra, next);
        ++next;
    }
}

}  // namespace
