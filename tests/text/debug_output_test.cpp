// Debug output: the in-process record, the device's shared log file and the stderr switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <windows.h>

#include "hostce/append_file.h"
#include "hostce/debug_record.h"
#include "hostce/utf.h"

namespace {

using Lines = std::vector<std::u16string>;

// Brackets show where each entry begins and ends, because entries carry their own line breaks and
// would run together in a failure message.
std::string Show(const Lines& lines) {
    std::string out;
    for (const auto& line : lines) out += "  [" + hostce::ToUtf8(line) + "]\n";
    return out;
}

void ExpectLines(const Lines& actual, const Lines& expected) {
    EXPECT_EQ(actual, expected) << "expected:\n" << Show(expected) << "actual:\n" << Show(actual);
}

TEST(DebugOutput, LinesAreRecordedAsFormattedAndAppendedToTheLogWhole) {
    NKDbgPrintfW(TEXT("ERROR: RegCreateKeyExW failed %u\r\n"), 5u);
    NKDbgPrintfW(TEXT("Region %s \u00E9\U0001F600\r\n"), TEXT("FCC"));
    // This call takes plain text, not a format: the %d must come back as written and no line break
    // may be added.
    OutputDebugStringW(TEXT("verbatim %d, no newline"));
    NKDbgPrintfW(TEXT("\r\n"));
    // A line break at the front must not split the entry. The %X prints 49 as 31, since 49 = 3 *
    // 16 + 1.
    NKDbgPrintfW(TEXT("\r\n   Adjusting setting %X from %u to %u\r\n"), 49u, 865700000u, 902500000u);
    NKDbgPrintfW(TEXT("tab\there, backslash \\ and a lone \n inside\r\n"));
    // Each entry stays one entry in the log too, whatever line breaks it holds.
    const Lines expected = {u"ERROR: RegCreateKeyExW failed 5\r\n",
                            u"Region FCC \u00E9\U0001F600\r\n",
                            u"verbatim %d, no newline",
                            u"\r\n",
                            u"\r\n   Adjusting setting 31 from 865700000 to 902500000\r\n",
                            u"tab\there, backslash \\ and a lone \n inside\r\n"};
    ExpectLines(hostce::debug::RecordedLines(), expected);
    ExpectLines(hostce::debug::ReadDebugLog(), expected);
    std::string file = hostce::ReadWholeFile(hostce::debug::DebugLogPath());
    EXPECT_EQ(file.substr(0, 9), "ERROR: Re") << "UTF-8 on disk";
    // The six entries hold seven line feeds between them (the last two have two each), yet the
    // file may hold only six. A break inside an entry must therefore be stored in another form and
    // restored by ReadDebugLog.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), long(expected.size())) << "one line per entry:\n" << file;
}

TEST(DebugOutput, ClearingTheRecordKeepsTheLog) {
    NKDbgPrintfW(TEXT("one\r\n"));
    // Empties only the in-process list; "one" must still be read back from the file below.
    hostce::debug::ClearRecordedLines();
    NKDbgPrintfW(TEXT("two\r\n"));
    ExpectLines(hostce::debug::RecordedLines(), {u"two\r\n"});
    ExpectLines(hostce::debug::ReadDebugLog(), {u"one\r\n", u"two\r\n"});
}

TEST(DebugOutput, LinesAreLimitedLikeWsprintf) {
    std::u16string long_text(3000, u'x');
    NKDbgPrintfW(TEXT("%s"), long_text.c_str());
    Lines recorded = hostce::debug::RecordedLines();
    ASSERT_EQ(recorded.size(), 1u);
    // 1023 characters are the 1024 of the limit less the terminator. The other 1977 are dropped,
    // not carried into a second entry, hence the size check first.
    EXPECT_EQ(recorded[0], std::u16string(1023, u'x'));
}

// A null text adds no entry at all, not even an empty one.
TEST(DebugOutput, NullTextsWriteNothing) {
    NKDbgPrintfW(nullptr);
    OutputDebugStringW(nullptr);
    ExpectLines(hostce::debug::RecordedLines(), {});
    ExpectLines(hostce::debug::ReadDebugLog(), {});
}

// Two processes of one device write long lines at once: every line arrives whole.
TEST(DebugOutput, LinesOfSeveralProcessesNeverMix) {
    constexpr int kLines = 300;
    const std::u16string parent_body(400, u'p'), child_body(400, u'c');
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < kLines; ++i) NKDbgPrintfW(TEXT("%s %d\r\n"), child_body.c_str(), i);
        // Leaving through _exit keeps the child from running on into the rest of the test program,
        // where the end of the test would destroy its copy of the device object and delete the
        // directory the parent still uses.
        _exit(0);
    }
    for (int i = 0; i < kLines; ++i) NKDbgPrintfW(TEXT("%s %d\r\n"), parent_body.c_str(), i);
    int status = 0;
    // The log is read only after the child has ended, so its last lines are in the file by then.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Index 0 is the parent and 1 the child, chosen by the bool from_child. The two processes may
    // interleave in any order, but each one's numbers must rise by one: p0 c0 p1 passes, p0 p2
    // fails at the second line.
    int next[2] = {0, 0};  // the next number expected from the parent and from the child
    for (const auto& line : hostce::debug::ReadDebugLog()) {
        bool from_child = !line.empty() && line[0] == u'c';
        const std::u16string& body = from_child ? child_body : parent_body;
        int& expected = next[from_child];
        std::u16string want = body + u" " + hostce::ToUtf16(std::to_string(expected)) + u"\r\n";
        ASSERT_EQ(hostce::ToUtf8(line), hostce::ToUtf8(want));
        ++expected;
    }
    // The loop alone would accept a log that lost its last lines, or an empty one; these totals
    // rule that out.
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
    // Each entry names the process that wrote it.
    for (const auto& entry : hostce::debug::ReadDebugLogEntries()) {
        bool from_child = !entry.text.empty() && entry.text[0] == u'c';
        ASSERT_EQ(entry.pid, from_child ? int(child) : int(getpid())) << hostce::ToUtf8(entry.text);
    }
}

TEST(DebugOutput, ThreadsRecordEveryLine) {
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) NKDbgPrintfW(TEXT("thread %d line %d\r\n"), t, i);
        });
    for (auto& thread : threads) thread.join();
    Lines recorded = hostce::debug::RecordedLines();
    ASSERT_EQ(recorded.size(), size_t(kThreads * kLines));
    // The threads may interleave freely, so no fixed order is expected. Whatever order the record
    // took, the file must show the same one, for all 800 lines.
    EXPECT_EQ(hostce::debug::ReadDebugLog(), recorded) << "the log and the record keep one order";
}

TEST(DebugOutput, StandardErrorOnlyWhenSwitchedOn) {
    testing::internal::CaptureStderr();
    NKDbgPrintfW(TEXT("quiet\r\n"));
    // Set after the first line was written, so the switch has to take effect on a later call and
    // not just at the first one.
    setenv("TAGWRIGHT_DEBUG_STDERR", "1", 1);
    NKDbgPrintfW(TEXT("loud %c\r\n"), u'\u00E9');
    // Cleared before the check, because the environment is shared with the tests that run later in
    // this process.
    unsetenv("TAGWRIGHT_DEBUG_STDERR");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "loud \xC3\xA9\r\n");
}

}  // namespace
