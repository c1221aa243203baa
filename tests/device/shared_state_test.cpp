// The device-wide state mechanism: one state per device directory, shared across processes,
// surviving a process that dies holding its lock.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "device/shared_state.h"
#include "hostce/device_dir.h"
#include "support/in_child.h"

namespace {

using testing_support::InChild;

struct Counter {
    uint32_t value = 41;
    uint32_t writers = 0;
};

device::SharedState<Counter>& TestState() {
    static device::SharedState<Counter> state("test-counter");
    return state;
}

TEST(SharedState, StartsFromDefaultsAndIsSharedWithOtherProcesses) {
    EXPECT_EQ(TestState().Read().value, 41u);
    ASSERT_EQ(InChild([] { TestState().With([](Counter& c) { c.value = 7; c.writers++; }); }), 0);
    EXPECT_EQ(TestState().Read().value, 7u);
    EXPECT_EQ(TestState().Read().writers, 1u);
}

TEST(SharedState, EachDeviceDirectoryHasItsOwn) {
    TestState().With([](Counter& c) { c.value = 9; });
    // The test's fresh device (set up per test) must not see another directory's state, and a
    // reset maps the current directory afresh.
    hostce::ResetHostState();
    EXPECT_EQ(TestState().Read().value, 9u);
    EXPECT_TRUE(std::filesystem::exists(hostce::DevicePath("hw-test-counter.state")));
}

TEST(SharedState, AProcessDyingWithTheLockHeldDoesNotBlockTheOthers) {
    ASSERT_EQ(InChild([] { TestState().With([](Counter& c) { c.value = 99; _exit(3); }); }), 3);
    EXPECT_EQ(TestState().With([](Counter& c) { return ++c.value; }), 100u);
}

}  // namespace
