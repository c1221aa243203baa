// Message queues: whole messages with their sizes, too-small buffers, full and empty queues,
// ends and options, and a queue written by another process.
#include <gtest/gtest.h>

#include <windows.h>
#include <msgqueue.h>

#include <string>
#include <vector>

#include "child.h"

namespace {

// Drives message queues through their read and write ends, checking what arrives, what is refused
// and with which error. Most tests build a nameless queue whose two handles share one store, write
// with a zero time-out and read back through a helper that captures the result, error, bytes and
// flags together. The named-queue tests reach the same store by name instead, from this process or
// from a child. Waiting on a handle shows state without changing it: a read end is signalled while
// messages are queued, a write end while there is room.
constexpr DWORD kMaxMessage = 64;

// The read flag picks which end a call returns. The defaults allow four messages of at most 64
// bytes, and the tests rely on both limits.
MSGQUEUEOPTIONS Options(BOOL read, DWORD max_messages = 4, DWORD max_message = kMaxMessage) {
    return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), 0, max_messages, max_message, read};
}

// A nameless queue with both ends.
struct Queue {
    explicit Queue(DWORD max_messages = 4) {
        MSGQUEUEOPTIONS options = Options(TRUE, max_messages);
        // The read end comes first because OpenMsgQueue needs a handle to an existing queue. The
        // same options then serve for the write end with only the access flag turned round.
        reader = CreateMsgQueue(NULL, &options);
        options.bReadAccess = FALSE;
        writer = OpenMsgQueue(GetCurrentProcess(), reader, &options);
    }
    ~Queue() {
        CloseMsgQueue(reader);
        CloseMsgQueue(writer);
    }
    BOOL Write(std::string bytes, DWORD flags = 0) {
        // A zero time-out makes a write to a full queue fail at once instead of blocking the
        // test's only thread.
        return WriteMsgQueue(writer, bytes.data(), DWORD(bytes.size()), 0, flags);
    }
    HANDLE reader = NULL, writer = NULL;
};

struct Read {
    BOOL ok;
    DWORD error;
    std::string bytes;
    DWORD flags;
};

Read ReadOne(HANDLE reader, DWORD room, DWORD timeout = 0) {
    std::vector<char> buffer(room, '.');
    // The marker values show when a call left its outputs unwritten, since neither is a size or
    // flag the tests expect.
    DWORD read = 0xdead, flags = 0xdead;
    SetLastError(0);
    BOOL ok = ReadMsgQueue(reader, buffer.data(), room, &read, timeout, &flags);
    // The error is taken before anything else runs, because building the string could call code
    // that changes it.
    DWORD error = GetLastError();
    // The count is used only after success or a too-small buffer. After a time-out it may still
    // hold 0xdead, far more than the buffer's size. With room 4 and a message of ten bytes, the
    // count is 4 and the string "0123".
    return {ok, error, ok || error == ERROR_INSUFFICIENT_BUFFER ? std::string(buffer.data(), read) : "", flags};
}

TEST(Queues, MessagesKeepTheirBoundariesSizesFlagsAndOrder) {
    Queue q;
    ASSERT_NE(q.reader, nullptr);
    ASSERT_NE(q.writer, nullptr);
    // Each row: a message and its flags, written in this order and read back the same.
    const struct {
        // The second row passes its length, 5, because its first byte is zero and a plain literal
        // would end there.
        std::string bytes;
        DWORD flags;
    } messages[] = {{"a", 0}, {std::string("\0\1\2\3\4", 5), MSGQUEUE_MSGALERT}, {std::string(kMaxMessage, 'z'), 0}, {"end", 0}};
    // Four messages exactly fill the default queue, so a fifth row would need a larger one.
    for (const auto& m : messages) ASSERT_TRUE(q.Write(m.bytes, m.flags)) << m.bytes;
    for (const auto& m : messages) {
        Read r = ReadOne(q.reader, 256);
        EXPECT_TRUE(r.ok) << m.bytes;
        EXPECT_EQ(r.bytes, m.bytes);
        EXPECT_EQ(r.flags, m.flags) << m.bytes;
    }
    Read empty = ReadOne(q.reader, 256);
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.error, DWORD(ERROR_TIMEOUT));
}

TEST(Queues, AReadIntoATooSmallBufferCopiesWhatFitsAndConsumesTheMessage) {
    Queue q;
    q.Write("0123456789");
    q.Write("next");
    Read r = ReadOne(q.reader, 4);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(r.bytes, "0123");
    // The six bytes that did not fit, "456789", are gone: the next read starts at the following
    // message.
    Read next = ReadOne(q.reader, 16);
    EXPECT_TRUE(next.ok);
    EXPECT_EQ(next.bytes, "next");
}

TEST(Queues, AFullQueueRefusesAWriteWithoutTimeOutAndTakesItOnceThereIsRoom) {
    Queue q(2);
    EXPECT_TRUE(q.Write("1"));
    EXPECT_TRUE(q.Write("2"));
    SetLastError(0);
    EXPECT_FALSE(q.Write("3"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(q.writer, 0), WAIT_TIMEOUT) << "a full queue's write end is not signalled";
    EXPECT_EQ(ReadOne(q.reader, 8).bytes, "1");
    EXPECT_EQ(WaitForSingleObject(q.writer, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(q.Write("3"));
    EXPECT_EQ(ReadOne(q.reader, 8).bytes, "2");
    EXPECT_EQ(ReadOne(q.reader, 8).bytes, "3");
}

TEST(Queues, ABlockedWriteGoesOnWhenAReaderMakesRoom) {
    Queue q(1);
    q.Write("first");
    HANDLE reader_thread = CreateThread(
        NULL, 0,
        [](LPVOID p) -> DWORD {
            // The pause gives the main thread time to block in its write. If the read came first,
            // the write would simply find room, so the result does not depend on the timing.
            Sleep(5);
            char buffer[kMaxMessage];
            DWORD read = 0;
            return ReadMsgQueue(static_cast<HANDLE>(p), buffer, sizeof buffer, &read, INFINITE, NULL);
        },
        q.reader, 0, NULL);
    std::string second = "second";
    EXPECT_TRUE(WriteMsgQueue(q.writer, second.data(), DWORD(second.size()), INFINITE, 0));
    // The thread must be finished with the read end before the queue's destructor closes it.
    WaitForSingleObject(reader_thread, INFINITE);
    CloseHandle(reader_thread);
    EXPECT_EQ(ReadOne(q.reader, 16).bytes, "second");
}

TEST(Queues, BadWritesAndReadsAreRefused) {
    Queue q;
    std::string too_big(kMaxMessage + 1, 'x');
    char byte = 0;
    DWORD read = 0;
    // Each row: a call that must fail, and its error.
    const struct {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so whatever a row needs
        // is handed in as arguments.
        BOOL (*call)(Queue&, std::string&, char&, DWORD&);
        DWORD error;
    } rows[] = {
        {"message larger than cbMaxMessage",
         [](Queue& q, std::string& big, char&, DWORD&) { return WriteMsgQueue(q.writer, big.data(), DWORD(big.size()), 0, 0); },
         ERROR_INSUFFICIENT_BUFFER},
        {"empty message", [](Queue& q, std::string&, char& b, DWORD&) { return WriteMsgQueue(q.writer, &b, 0, 0, 0); },
         ERROR_INVALID_PARAMETER},
        {"write on the read end", [](Queue& q, std::string&, char& b, DWORD&) { return WriteMsgQueue(q.reader, &b, 1, 0, 0); },
         ERROR_ACCESS_DENIED},
        {"read on the write end",
         [](Queue& q, std::string&, char& b, DWORD& n) { return ReadMsgQueue(q.writer, &b, 1, &n, 0, NULL); },
         ERROR_ACCESS_DENIED},
        {"read without a byte count",
         [](Queue& q, std::string&, char& b, DWORD&) { return ReadMsgQueue(q.reader, &b, 1, NULL, 0, NULL); },
         ERROR_INVALID_PARAMETER},
        {"read on a closed handle",
         [](Queue&, std::string&, char& b, DWORD& n) { return ReadMsgQueue((HANDLE)0x7777, &b, 1, &n, 0, NULL); },
         ERROR_INVALID_HANDLE},
    };
    for (const auto& row : rows) {
        // The marker proves that the failing call set the error itself and did not leave an
        // earlier one.
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(row.call(q, too_big, byte, read)) << row.what;
        EXPECT_EQ(GetLastError(), row.error) << row.what;
    }
    EXPECT_EQ(WaitForSingleObject(q.reader, 0), WAIT_TIMEOUT) << "a refused write left a message";
}

TEST(Queues, OptionsThatCannotMakeAQueueAreRefused) {
    // Each row: the options (null for none), and the error.
    MSGQUEUEOPTIONS bad_size = Options(TRUE);
    // The structure's five four-byte fields take 20 bytes, so 16 is a size mismatch.
    bad_size.dwSize = 16;
    MSGQUEUEOPTIONS zero_message = Options(TRUE, 4, 0);
    // Each value is acceptable alone, but 1000 messages of 1024 bytes need 1,024,000 bytes, hence
    // a different error from the rows with bad parameters.
    MSGQUEUEOPTIONS too_much = Options(TRUE, 1000, 1024);
    const struct {
        const char* what;
        MSGQUEUEOPTIONS* options;
        DWORD error;
    } rows[] = {{"no options", nullptr, ERROR_INVALID_PARAMETER},
                {"wrong dwSize", &bad_size, ERROR_INVALID_PARAMETER},
                {"cbMaxMessage 0", &zero_message, ERROR_INVALID_PARAMETER},
                {"more than the queue can store", &too_much, ERROR_OUTOFMEMORY}};
    for (const auto& row : rows) {
        SetLastError(0xdeadbeef);
        EXPECT_EQ(CreateMsgQueue(NULL, row.options), nullptr) << row.what;
        EXPECT_EQ(GetLastError(), row.error) << row.what;
    }
}

TEST(Queues, TheEndsOfANamedQueueAreOpenedByName) {
    MSGQUEUEOPTIONS options = Options(TRUE);
    HANDLE reader = CreateMsgQueue(TEXT("PowerQ"), &options);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    options = Options(FALSE, 99, 8);  // an existing queue keeps its own options
    HANDLE writer = CreateMsgQueue(TEXT("PowerQ"), &options);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // At 64 bytes the message exceeds the 8 given by the second call, so the write succeeds only
    // if the first call's limit still holds.
    std::string message(kMaxMessage, 'm');
    EXPECT_TRUE(WriteMsgQueue(writer, message.data(), kMaxMessage, 0, 0));
    EXPECT_EQ(ReadOne(reader, 256).bytes, message);
    CloseMsgQueue(reader);
    CloseMsgQueue(writer);
}

TEST(Queues, MessagesWrittenByAnotherProcessArriveWhole) {
    kernel_test::InstallChild();
    MSGQUEUEOPTIONS options = Options(TRUE, 8);
    HANDLE reader = CreateMsgQueue(TEXT("FromChild"), &options);
    PROCESS_INFORMATION child = kernel_test::StartChild("write FromChild alpha be gamma-delta");
    ASSERT_NE(child.hProcess, nullptr);
    // The child has ended before the first read, so its messages are already queued and zero
    // time-outs suffice. Room for eight lets it write three without a reader running, and the open
    // read end keeps the queue alive after the child is gone.
    EXPECT_EQ(kernel_test::FinishChild(child), 0u);
    const char* expected[] = {"alpha", "be", "gamma-delta"};
    for (const char* m : expected) EXPECT_EQ(ReadOne(reader, 256, 0).bytes, m);
    EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_TIMEOUT) << "more messages than written";
    CloseMsgQueue(reader);
}

}  // namespace
