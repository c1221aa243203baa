// Fuzz target: power manager messages into the power watch's queue. Messages of any byte count
// and content, delivered one by one to a running power watch thread, then its kill event: the
// thread reads every message, ends with exit code 0 and leaves no queue, registration or event.
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <windows.h>

#include "app/program_state.h"
#include "app/settings.h"
#include "device/library_calls.h"
#include "device/rfid.h"
#include "hostce/clock.h"
#include "hostce/debug_record.h"
#include "hostce/kernel.h"
#include "hostce/power_manager.h"
#include "hostce/window.h"
#include "module/power_watch.h"
#include "module/reader_connection.h"
#include "support/fuzz_support.h"

namespace {

// The queue takes messages up to this size; longer ones never reach it.
constexpr size_t kMaxMessageBytes = 536;
constexpr auto kPatience = std::chrono::seconds(10);

unsigned g_objectsBefore = 0;

// The program as the power watch finds it: module lock, a powered sleeping module, the
// unattended mode held; manual device time, no link time.
void Setup() {
    hostce::clock::SetManual(true);
    device::rfid::SetLinkModel(false);
    hostce::window::AnswerMessageBoxesWith(IDOK);
    g_hSkyeTekDevice = NULL;
    g_hSkyeTekReader = NULL;
    if (!PowerUpModule(NULL) || !SleepModule()) fuzz::Fail("the module does not come up");
    g_bSuspended = FALSE;
    g_bUnattended = TRUE;
    g_objectsBefore = hostce::kernel::LiveObjectCount();
}

bool Ended(HANDLE thread) {
    DWORD code = STILL_ACTIVE;
    return GetExitCodeThread(thread, &code) && code != STILL_ACTIVE;
}

// Waits in real time (the thread needs real time to run) until `done` or the thread ended.
template <class Done>
bool WaitFor(HANDLE thread, Done done) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (Ended(thread) || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitializeCriticalSection(&g_csModule);
    fuzz::UseTemporaryDevice(Setup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RenewDeviceEvery(5000);
    fuzz::Input in(data, size);
    PowerDownInSuspend = in.Byte() & 1;

    unsigned registered = hostce::power::RegistrationsMade();
    HANDLE thread = CreateThread(NULL, 0, PowerWatchThread, NULL, 0, NULL);
    FUZZ_EXPECT(thread != NULL);
    FUZZ_EXPECT(WaitFor(thread, [&] { return hostce::power::RegistrationsMade() > registered; }));
    HANDLE kill = CreateEventW(NULL, FALSE, FALSE, u"RFID_KillPowerWatchThread");
    FUZZ_EXPECT(kill != NULL);

    while (!in.empty()) {
        std::vector<uint8_t> message = in.Bytes(in.U16() % (kMaxMessageBytes + 1));
        // A full queue, or one being renewed after a bad message, takes nothing yet.
        FUZZ_EXPECT(WaitFor(thread, [&] { return hostce::power::DeliverRaw(message.data(), message.size()) > 0; }));
    }

    FUZZ_EXPECT(SetEvent(kill));
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!Ended(thread)) {
        FUZZ_EXPECT(std::chrono::steady_clock::now() < deadline);
        std::this_thread::yield();
    }
    WaitForSingleObject(thread, INFINITE);
    DWORD code = STILL_ACTIVE;
    FUZZ_EXPECT(GetExitCodeThread(thread, &code) && code == 0);
    CloseHandle(thread);
    CloseHandle(kill);
    FUZZ_EXPECT(hostce::power::RegisteredQueueCount() == 0);
    FUZZ_EXPECT(hostce::kernel::LiveObjectCount() == g_objectsBefore);

    // Back to a running module for the next input; the records would grow with every input.
    if (g_bSuspended) Setup();
    g_bUnattended = TRUE;
    device::ClearLibraryCalls();
    hostce::debug::ClearRecordedLines();
    hostce::clock::ClearSleeps();
    return 0;
}
