// The process's automation server: a thread that answers other processes' commands.
//
// Started with the process's first window (the window system tells its observer), in the device
// directory of that moment; stopped
// (joined, its socket removed) by ResetHostState, so that a test process follows each test's
// fresh device. At exit the socket is removed and a command under way may finish its reply
// (a tap on a program's Exit still gets its "ok"); then the thread is left blocked in its wait.
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "automation_socket.h"
#include "hostce/automation.h"
#include "hostce/device_dir.h"
#include "hostce/remote_automation.h"
#include "hostce/window_observer.h"

namespace hostce::automation {
namespace {

// A client that connects and says nothing for this long is dropped, so it cannot hold the
// server from the others.
constexpr auto kIdleLimit = std::chrono::seconds(10);
// How long process exit waits for a command under way to send its reply.
constexpr auto kExitGrace = std::chrono::seconds(2);

struct Server {
    std::mutex mutex;  // guards everything below
    bool running = false;
    bool failed = false;  // could not start in this device: not retried until a reset
    std::filesystem::path socket;
    int listener = -1;
    int wake = -1;
    std::thread thread;
    // Separate, since the thread sets it while a stop holds `mutex` to join the thread.
    std::mutex busy_mutex;
    bool busy = false;  // a command is being answered
    std::condition_variable idle;
};

Server& Instance();

void SetBusy(bool busy) {
    Server& s = Instance();
    std::lock_guard<std::mutex> lock(s.busy_mutex);
    s.busy = busy;
    if (!busy) s.idle.notify_all();
}

void ServeConnection(int fd, int wake) {
    for (;;) {
        bool too_long = false;
        auto line = ReadLine(fd, wake, std::chrono::steady_clock::now() + kIdleLimit, &too_long);
        // The rest of an oversized command cannot be told from the next one: the connection ends.
        if (too_long) SendReply(fd, "error: command longer than " + std::to_string(kMaxCommandBytes) + " bytes");
        if (!line) return;
        SetBusy(true);
        bool sent = SendReply(fd, Execute(*line));
        SetBusy(false);
        if (!sent) return;
    }
}

void Serve(int listener, int wake) {
    for (;;) {
        if (!WaitReadable(listener, wake, std::chrono::steady_clock::time_point::max())) return;
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The device directory and the socket's mode keep other users out already; this holds
        // even where those were opened up.
        if (auto peer = PeerUser(fd); peer == ::geteuid()) {
            ServeConnection(fd, wake);
        } else {
            std::fprintf(stderr, "hostce: automation refused a connection of user %ld\n", peer ? long(*peer) : -1L);
        }
        ::close(fd);
    }
}

void StopLocked(Server& s) {
    if (s.running) {
        uint64_t one = 1;
        if (::write(s.wake, &one, sizeof one) < 0) std::perror("hostce: automation server wake");
        s.thread.join();
        ::close(s.listener);
        ::close(s.wake);
        ::unlink(s.socket.c_str());
    }
    s.running = false;
    s.failed = false;
    s.listener = s.wake = -1;
}

// Binds under a temporary name and renames once listening, so that a client never finds the
// socket in place without a listener (which it would take for a dead server's).
bool StartLocked(Server& s) {
    int pid = int(::getpid());
    auto socket = SocketPath(pid);
    auto pending = socket;
    pending += ".new";
    int listener = ListenAt(pending);
    if (listener < 0 || ::rename(pending.c_str(), socket.c_str()) != 0) {
        std::fprintf(stderr, "hostce: cannot serve automation at %s: %s\n", socket.c_str(), std::strerror(errno));
        if (listener >= 0) ::close(listener);
        ::unlink(pending.c_str());
        return false;
    }
    s.wake = ::eventfd(0, EFD_CLOEXEC);
    s.listener = listener;
    s.socket = socket;
    s.thread = std::thread(Serve, listener, s.wake);
    s.running = true;
    return true;
}

Server& Instance() {
    static Server* server = [] {
        auto* s = new Server;
        RegisterHostReset("automation server", [s] {
            std::lock_guard<std::mutex> lock(s->mutex);
            StopLocked(*s);
        });
        std::atexit([] {
            // Other threads may still run: only the socket goes, the thread stays in its wait.
            Server& s = Instance();
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                if (!s.running) return;
                ::unlink(s.socket.c_str());
            }
            std::unique_lock<std::mutex> lock(s.busy_mutex);
            s.idle.wait_for(lock, kExitGrace, [&s] { return !s.busy; });
        });
        return s;
    }();
    return *server;
}

// Serves in the current device from now on: started once per device.
void EnsureServing() {
    Server& s = Instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.failed) return;
    if (s.running && s.socket.parent_path() == SocketDirectory()) return;
    StopLocked(s);
    s.failed = !StartLocked(s);
}

class ServeOnWindows final : public hostce::window::Observer {
    void WindowMade() override { EnsureServing(); }
};

}  // namespace

void ServeWithWindows() {
    static ServeOnWindows observer;
    hostce::window::AddObserver(&observer);
}

}  // namespace hostce::automation
