// The device's record of program runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include "hostce/append_file.h"
#include "hostce/program_record.h"

namespace {

// Records runs from inside the test's own live process and reads them back, in the order they
// started, as running, ended or died. An end line decides the first two, and a pid counts as alive
// only together with its start time.
TEST(ProgramRecord, RunIsRunningUntilItsEndIsRecorded) {
    hostce::RecordProgramStart("Tagwright", "-x\ty \\ z");
    auto runs = hostce::ProgramRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].pid, getpid());
    EXPECT_GT(runs[0].start_time, 0u);
    EXPECT_EQ(runs[0].name, "Tagwright");
    EXPECT_EQ(runs[0].command_line, "-x\ty \\ z");
    EXPECT_EQ(runs[0].state, hostce::RunState::Running);
    EXPECT_EQ(runs[0].exit_code, std::nullopt);
    hostce::RecordProgramEnd(3);
    runs = hostce::ProgramRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].state, hostce::RunState::Ended);
    EXPECT_EQ(runs[0].exit_code, 3u);
}

TEST(ProgramRecord, SamePidWithAnotherStartTimeIsAnEarlierProcessThatDied) {
    auto path = hostce::ProgramRecordPath();
    // Start time 1 is not this process's, so the live pid cannot keep this run alive.
    hostce::AppendToFile(path, "start\t" + std::to_string(getpid()) + "\t1\tOld\t\n");
    hostce::RecordProgramStart("New", "");
    // Without its newline the line is unfinished, so Old stays Died instead of becoming Ended.
    hostce::AppendToFile(path, "end\t" + std::to_string(getpid()) + "\t1");  // still being written
    auto runs = hostce::ProgramRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].name, "Old");
    EXPECT_EQ(runs[0].state, hostce::RunState::Died);
    EXPECT_EQ(runs[1].name, "New");
    EXPECT_EQ(runs[1].state, hostce::RunState::Running);
}

}  // namespace
