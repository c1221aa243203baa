// Injected faults: each kernel call armed to fail fails the way the platform would, once.
#include <gtest/gtest.h>

#include <windows.h>
#include <msgqueue.h>
#include <pm.h>

#include <functional>

#include "child.h"
#include "hostce/faults.h"

namespace {

// Runs a table of kernel calls, taking each row through the same steps: arm one fault under the
// call's name, expect the call to fail with the right error, check the fired count, then expect
// the next call to succeed. The rows share one queue pair, one event and the list of handles to
// close. Their order matters: the WriteMsgQueue row leaves its messages in the queue, and the
// ReadMsgQueue row, which does not wait, can succeed only because they are there.
TEST(KernelFaults, EachArmedCallFailsOnceWithItsErrorAndThenWorks) {
    kernel_test::InstallChild();
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 4, 16, TRUE};
    HANDLE reader = CreateMsgQueue(NULL, &options);
    // The same options serve for both ends: the queue is created for reading first, then this flag
    // is turned round so that the open gives a write end.
    options.bReadAccess = FALSE;
    HANDLE writer = OpenMsgQueue(GetCurrentProcess(), reader, &options);
    HANDLE event = CreateEventW(NULL, FALSE, FALSE, NULL);
    char message[] = "m";
    std::vector<HANDLE> made;
    // Turns a handle into the success flag a row needs and remembers it for the closing loop; a
    // null from an injected failure is not stored.
    auto keep = [&](HANDLE h) {
        if (h) made.push_back(h);
        return h != NULL;
    };
    // Each row: the call's name, the call (true when it succeeded), and the error it reports
    // when armed with no code of its own.
    const struct {
        const char* name;
        std::function<bool()> call;
        DWORD usual_error;
    } rows[] = {
        {"CreateEventW", [&] { return keep(CreateEventW(NULL, FALSE, FALSE, TEXT("Faulty"))); }, ERROR_NOT_ENOUGH_MEMORY},
        {"EventModify", [&] { return EventModify(event, EVENT_SET) != FALSE; }, ERROR_INVALID_HANDLE},
        {"SetEventData", [&] { return SetEventData(event, 1) != FALSE; }, ERROR_INVALID_HANDLE},
        {"CreateThread",
         [&] { return keep(CreateThread(NULL, 0, [](LPVOID) -> DWORD { return 0; }, NULL, 0, NULL)); },
         ERROR_NOT_ENOUGH_MEMORY},
        {"CeSetThreadPriority", [&] { return CeSetThreadPriority(GetCurrentThread(), 250) != FALSE; },
         ERROR_INVALID_HANDLE},
        {"CreateMsgQueue",
         [&] {
             MSGQUEUEOPTIONS o{sizeof(MSGQUEUEOPTIONS), 0, 4, 16, TRUE};
             return keep(CreateMsgQueue(NULL, &o));
         },
         ERROR_OUTOFMEMORY},
        {"WriteMsgQueue", [&] { return WriteMsgQueue(writer, message, 1, 0, 0) != FALSE; }, ERROR_INVALID_HANDLE},
        {"ReadMsgQueue",
         [&] {
             // As large as the queue's longest message, 16 bytes, so a read cannot fail for lack
             // of room.
             char buffer[16];
             DWORD read = 0;
             return ReadMsgQueue(reader, buffer, sizeof buffer, &read, 0, NULL) != FALSE;
         },
         ERROR_INVALID_HANDLE},
        {"RequestPowerNotifications", [&] { return keep(RequestPowerNotifications(reader, PBT_TRANSITION)); },
         ERROR_NOT_ENOUGH_MEMORY},
        {"CreateProcessW",
         [&] {
             PROCESS_INFORMATION pi{};
             if (!CreateProcessW(kernel_test::kChildPath, TEXT("exit 0"), NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi))
                 return false;
             kernel_test::FinishChild(pi);
             return true;
         },
         ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const auto& row : rows) {
        // Zero asks for the row's usual error, while a code of its own must replace it.
        for (DWORD armed : {DWORD(0), DWORD(ERROR_ACCESS_DENIED)}) {
            hostce::InjectFault(row.name, armed);
            // A marker no call reports, so a failure that forgets to set the error is noticed.
            SetLastError(0xdeadbeef);
            EXPECT_FALSE(row.call()) << row.name << " armed with " << armed;
            EXPECT_EQ(GetLastError(), armed ? armed : row.usual_error) << row.name;
            // The count adds up over both rounds: 1 after the first, 2 after the second. The calls
            // that succeed in between must not raise it.
            EXPECT_EQ(hostce::FaultsFired(row.name), armed ? 2 : 1) << row.name;
            EXPECT_TRUE(row.call()) << row.name << " still failing after its one fault";
        }
    }
    for (HANDLE h : made) CloseHandle(h);  // a power notification handle closes as any other
    for (HANDLE h : {reader, writer, event}) CloseHandle(h);
}

}  // namespace
