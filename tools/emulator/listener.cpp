// The event listener process and its control.
#include "listener.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <windows.h>

#include "device_lock.h"
#include "device/input_stream.h"
#include "emulator.h"
#include "hostce/append_file.h"
#include "hostce/device_dir.h"
#include "hostce/kernel.h"
#include "hostce/process_identity.h"
#include "hostce/utf.h"

namespace emulator {

namespace {

constexpr char kListenerLock[] = "emulator-listener.lock";        // held by the listener
constexpr char kListenerStartLock[] = "emulator-listener-start.lock";  // held while one is started
constexpr auto kTakeOverLimit = std::chrono::seconds(2);  // a listener on its way out lets go
constexpr DWORD kPollMs = 200;  // how often the listener looks for a stop or a vanished device
// Longer than one of its polls: between two it does not wait on the events.
constexpr auto kCatchUpLimit = std::chrono::milliseconds(2 * kPollMs);
const char16_t* const kEventNames[] = {u"RfidBeginScan", u"RfidEndScan"};

volatile std::sig_atomic_t g_stop = 0;

std::filesystem::path PidFile() { return hostce::DevicePath("emulator-listener.pid"); }
std::filesystem::path EventsFile() { return hostce::DevicePath("emulator-events.log"); }

struct PidRecord {
    int pid = 0;
    uint64_t start = 0;
};

std::optional<PidRecord> ReadPidFile() {
    std::ifstream in(PidFile());
    PidRecord r;
    if (!(in >> r.pid >> r.start) || r.pid <= 0) return std::nullopt;
    return r;
}

bool Alive(const PidRecord& r) {
    auto start = hostce::ProcessStartTime(r.pid);
    return start && *start == r.start;
}

void WritePidFile() {
    auto tmp = PidFile();
    tmp += ".tmp";
    {
        std::ofstream out(tmp);
        out << getpid() << ' ' << hostce::ProcessStartTime(getpid()).value_or(0) << '\n';
    }
    std::filesystem::rename(tmp, PidFile());
}

// Detaches from the caller (new session, reparented to init) with output to console.log.
void SpawnDetached() {
    std::string self = SelfPath();
    std::string console = hostce::DevicePath("console.log").string();
    pid_t child = fork();
    if (child < 0) throw CommandError("cannot start the event listener (fork failed)");
    if (child == 0) {
        // The listener ends on SIGTERM; the caller (serve) may block it in every thread.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setsid();
        if (fork() != 0) _exit(0);
        int out = open(console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (in >= 0) dup2(in, 0);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        execl(self.c_str(), self.c_str(), "listen", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

}  // namespace

std::optional<int> ListenerPid() {
    auto r = ReadPidFile();
    if (r && Alive(*r)) return r->pid;
    return std::nullopt;
}

void EnsureListener() {
    if (ListenerPid()) return;
    // Two commands at once start one listener between them.
    DeviceLock starting(kListenerStartLock);
    if (ListenerPid()) return;
    SpawnDetached();
    if (!WaitFor([] { return ListenerPid().has_value(); }, std::chrono::seconds(20)))
        throw CommandError("the event listener did not start (see console.log in the device directory)");
}

bool StopListener() {
    auto r = ReadPidFile();
    if (!r || !Alive(*r)) return false;
    kill(r->pid, SIGTERM);
    if (!WaitFor([&] { return !Alive(*r); }, std::chrono::seconds(10))) kill(r->pid, SIGKILL);
    WaitFor([&] { return !Alive(*r); }, std::chrono::seconds(5));
    return true;
}

std::vector<SeenEvent> SeenEvents() {
    uint64_t offset = 0;
    return SeenEventsSince(&offset);
}

std::vector<SeenEvent> SeenEventsSince(uint64_t* offset) {
    if (ListenerPid()) {
        WaitFor(
            [] {
                for (const char16_t* name : kEventNames) {
                    auto event = hostce::kernel::FindEvent(name);
                    if (!event || event->signalled || event->waiters == 0) return false;
                }
                return true;
            },
            kCatchUpLimit, std::chrono::milliseconds(2));
    }
    std::string text = hostce::ReadFileFrom(EventsFile(), *offset);
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);  // whole lines only
    *offset += text.size();
    std::vector<SeenEvent> events;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        SeenEvent e;
        if (!(fields >> e.name >> e.data >> e.tick)) continue;
        fields >> e.input;  // absent in a record of an older listener
        events.push_back(e);
    }
    return events;
}

void ListenCommand(Args& args, Report&) {
    args.Done();
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::signal(SIGINT, [](int) { g_stop = 1; });
    const auto device = hostce::DeviceDir();
    const auto events_file = EventsFile();
    HANDLE handles[2];
    for (int i = 0; i < 2; ++i) {
        handles[i] = CreateEventW(NULL, FALSE, FALSE, kEventNames[i]);
        if (!handles[i]) throw CommandError("cannot open the scan events");
    }
    // One listener per device, whoever started it: a second one leaves at once.
    std::unique_ptr<DeviceLock> only;
    WaitFor([&] { return (only = DeviceLock::TryTake(kListenerLock)) != nullptr || g_stop; }, kTakeOverLimit,
            std::chrono::milliseconds(20));
    if (!only) return;
    WritePidFile();
    while (!g_stop) {
        // Checked by path: asking the platform for the device directory would create it anew.
        std::error_code ec;
        if (!std::filesystem::exists(device, ec)) _exit(0);
        DWORD r = WaitForMultipleObjects(2, handles, FALSE, kPollMs);
        if (r != WAIT_OBJECT_0 && r != WAIT_OBJECT_0 + 1) continue;
        int i = int(r - WAIT_OBJECT_0);
        std::ostringstream line;
        line << hostce::ToUtf8(kEventNames[i]) << ' ' << GetEventData(handles[i]) << ' ' << GetTickCount() << ' '
             << device::CountInputEvents() << '\n';
        hostce::AppendToFile(events_file, line.str());
    }
    for (HANDLE h : handles) CloseHandle(h);
    std::error_code ec;
    auto r = ReadPidFile();
    if (r && r->pid == getpid()) std::filesystem::remove(PidFile(), ec);
}

}  // namespace emulator
