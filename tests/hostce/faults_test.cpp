// Fault injection bookkeeping: once, n times after a skip, always, cleared.
#include <gtest/gtest.h>

#include "hostce/faults.h"

namespace {

// Arms faults by function name and asks ShouldFail, as a faulty call would, whether to fail. With
// error 5, count 2 and skip 1, the queries give no, yes, yes, no, and FaultsFired reads 2.
TEST(Faults, ArmedFaultsFireAsOftenAsAskedAfterTheirSkip) {
    hostce::InjectFault("RegOpenKeyExW", 5, 2, 1);
    uint32_t error = 0;
    EXPECT_FALSE(hostce::ShouldFail("RegOpenKeyExW", &error));
    EXPECT_TRUE(hostce::ShouldFail("RegOpenKeyExW", &error));
    EXPECT_EQ(error, 5u);
    EXPECT_TRUE(hostce::ShouldFail("RegOpenKeyExW"));
    EXPECT_FALSE(hostce::ShouldFail("RegOpenKeyExW"));
    EXPECT_EQ(hostce::FaultsFired("RegOpenKeyExW"), 2);
    EXPECT_FALSE(hostce::ShouldFail("RegCloseKey"));
}

TEST(Faults, AlwaysUntilCleared) {
    hostce::InjectFault("CreateEventW", 0, hostce::kFailAlways);
    // Ten hits in a row tell kFailAlways from a small count.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(hostce::ShouldFail("CreateEventW"));
    hostce::ClearFault("CreateEventW");
    EXPECT_FALSE(hostce::ShouldFail("CreateEventW"));
}

}  // namespace
