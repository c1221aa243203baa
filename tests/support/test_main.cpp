// The tests' main: every test runs in a fresh temporary device directory.
#include <gtest/gtest.h>

#include <memory>

#include "support/temp_device.h"

namespace {

class FreshDevicePerTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { device_ = std::make_unique<testing_support::TempDevice>(); }
    void OnTestEnd(const testing::TestInfo&) override { device_.reset(); }
    std::unique_ptr<testing_support::TempDevice> device_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshDevicePerTest);
    return RUN_ALL_TESTS();
}
