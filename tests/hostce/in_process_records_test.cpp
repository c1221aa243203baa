// A program run as its own process keeps no in-process records, while what other processes
// read of it goes on as before.
#include <gtest/gtest.h>

#include <windows.h>

#include "hostce/clock.h"
#include "hostce/debug_record.h"
#include "hostce/process.h"
#include "hostce/window.h"

namespace {

TEST(InProcessRecords, OffKeepsNoRecordButTheDebugLogGoesOn) {
    hostce::clock::SetManual(true);
    hostce::SetInProcessRecords(false);
    NKDbgPrintfW(TEXT("not recorded\r\n"));
    Sleep(5);
    MessageBeep(MB_OK);
    hostce::SetInProcessRecords(true);
    EXPECT_TRUE(hostce::debug::RecordedLines().empty());
    EXPECT_TRUE(hostce::clock::Sleeps().empty());
    EXPECT_TRUE(hostce::window::MessageBeeps().empty());
    auto log = hostce::debug::ReadDebugLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], u"not recorded\r\n");

    NKDbgPrintfW(TEXT("recorded\r\n"));
    EXPECT_EQ(hostce::debug::RecordedLines(), std::vector<std::u16string>{u"recorded\r\n"});
}

}  // namespace
