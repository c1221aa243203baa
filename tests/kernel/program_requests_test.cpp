// Requests between the device's programs: answered by the receiving program's own thread,
// given up on when that program has ended.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "child.h"
#include "hostce/process_identity.h"
#include "hostce/program_requests.h"

namespace {

using hostce::requests::Request;
using std::chrono::hours;

uint64_t OwnStart() { return *hostce::ProcessStartTime(getpid()); }

TEST(ProgramRequests, EachRequestGetsItsOwnAnswerFromTheServingThread) {
    std::thread::id answering;
    hostce::requests::Serve([&](const Request& r) {
        answering = std::this_thread::get_id();
        return uint32_t(r.kind * 1000 + r.target * 10 + r.argument);
    });
    std::vector<std::thread> senders;
    std::vector<std::optional<uint32_t>> answers(8);
    for (uint32_t i = 0; i < answers.size(); ++i)
        senders.emplace_back([&, i] { answers[i] = hostce::requests::Send(getpid(), OwnStart(), Request{i, 2, 3}, hours(1)); });
    for (auto& s : senders) s.join();
    for (uint32_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], i * 1000 + 23) << i;
    EXPECT_NE(answering, std::this_thread::get_id());
}

// An ended program answers nothing: the sender gives up without waiting out its time.
TEST(ProgramRequests, ARequestToAnEndedProgramHasNoAnswer) {
    kernel_test::InstallChild();
    PROCESS_INFORMATION pi = kernel_test::StartChild("exit 0");
    ASSERT_NE(pi.hProcess, nullptr);
    int pid = int(pi.dwProcessId);
    auto start = hostce::ProcessStartTime(pid);
    EXPECT_EQ(kernel_test::FinishChild(pi), 0u);
    EXPECT_EQ(hostce::requests::Send(pid, start.value_or(1), Request{1, 0, 0}, hours(1)), std::nullopt);
}

}  // namespace
