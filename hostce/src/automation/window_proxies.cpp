// Proxy handles for windows of the device's other programs, served over automation.
#include "window_proxies.h"

#include <unistd.h>

#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "automation_text.h"
#include "ce/kernel.h"
#include "hostce/process_identity.h"
#include "hostce/device_dir.h"
#include "hostce/remote_automation.h"
#include "hostce/utf.h"

namespace hostce::win {
namespace {

// FindRemoteWindow hands this limit to ExecuteIn afresh for each program, so it applies to one
// question and not to the whole search.
constexpr int kFindTimeoutMs = 5000;
constexpr int kForegroundTimeoutMs = 5000;
constexpr int kIsWindowTimeoutMs = 2000;

// The start time tells the process apart from a later one that was given the same pid.
struct Target {
    int pid = 0;
    uint64_t start_time = 0;
    uintptr_t remote = 0;
    bool operator<(const Target& o) const {
        return std::tie(pid, start_time, remote) < std::tie(o.pid, o.start_time, o.remote);
    }
};

// The two maps mirror each other and change together under the mutex: `targets` resolves a proxy,
// `by_target` lets a window found again keep its proxy.
struct Proxies {
    std::mutex mutex;
    uintptr_t next = kFirstProxyHandle;  // only grows: a proxy value never names another window
    std::map<uintptr_t, Target> targets;
    std::map<Target, uintptr_t> by_target;
};

Proxies& P() {
    static Proxies* proxies = [] {
        auto* p = new Proxies;
        // The reset forgets the targets but leaves `next` alone, so a proxy kept from before the
        // reset stays unknown instead of naming a new window. It captures p because P() is still
        // initialising its static here.
        RegisterHostReset("window proxies", [p] {
            std::lock_guard<std::mutex> lock(p->mutex);
            p->targets.clear();
            p->by_target.clear();
        });
        return p;
    }();
    return *proxies;
}

// Returns a copy, so the mutex is released before the caller starts a slow question to another
// process.
std::optional<Target> TargetOf(HWND proxy) {
    std::lock_guard<std::mutex> lock(P().mutex);
    auto it = P().targets.find(reinterpret_cast<uintptr_t>(proxy));
    if (it == P().targets.end()) return std::nullopt;
    return it->second;
}

HWND ProxyFor(const Target& target) {
    std::lock_guard<std::mutex> lock(P().mutex);
    auto& p = P();
    auto it = p.by_target.find(target);
    if (it != p.by_target.end()) return reinterpret_cast<HWND>(it->second);
    uintptr_t value = p.next;
    // Steps of 4 keep the low bit clear for the foreground flag: 0x7F000000, then 0x7F000004.
    p.next += 4;
    p.targets[value] = target;
    p.by_target[target] = value;
    return reinterpret_cast<HWND>(value);
}

std::optional<std::string> Ask(const Target& t, const std::string& command, int timeout_ms) {
    // Without this check a question could reach an unrelated program that now has the pid.
    if (!ProcessLives(t.pid, t.start_time)) return std::nullopt;
    return hostce::automation::ExecuteIn(t.pid, command, timeout_ms);
}

}  // namespace

// The range test comes first, so ordinary handles are turned away without taking the mutex.
bool IsProxyHandle(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd) >= kFirstProxyHandle && TargetOf(hwnd); }

HWND FindRemoteWindow(LPCWSTR class_name, LPCWSTR title) {
    if (class_name && IS_INTRESOURCE(class_name)) return nullptr;  // an atom means nothing elsewhere
    using hostce::automation::CommandWord;
    std::optional<std::string> cls, text;
    if (class_name) cls = ToUtf8(class_name);
    if (title) text = ToUtf8(title);
    std::string command = "find-window " + CommandWord(cls) + " " + CommandWord(text);
    for (const auto& program : hostce::automation::ServingPrograms()) {
        if (program.pid == int(::getpid())) continue;
        // Read before asking, so that if the pid changes hands meanwhile the proxy holds the
        // earlier start time, not the newcomer's.
        auto start = ProcessStartTime(program.pid);
        if (!start) continue;
        auto reply = hostce::automation::ExecuteIn(program.pid, command, kFindTimeoutMs);
        // An "error: ..." reply is not hexadecimal and parses to nothing, so it moves the search
        // on just as no reply does.
        auto remote = reply ? hostce::automation::ParseHexHandle(*reply) : std::nullopt;
        if (remote && *remote) return ProxyFor(Target{program.pid, *start, *remote});
    }
    return nullptr;
}

BOOL RemoteIsWindow(HWND proxy) {
    auto target = TargetOf(proxy);
    if (!target) return FALSE;
    auto reply = Ask(*target, "is-window " + hostce::automation::HexHandle(target->remote), kIsWindowTimeoutMs);
    // No answer in time counts as no window, the same as "no".
    return reply && *reply == "yes";
}

BOOL RemoteSetForeground(HWND hwnd) {
    uintptr_t raw = reinterpret_cast<uintptr_t>(hwnd);
    // Proxies are stored with the low bit clear, so 0x7F000005 is looked up as 0x7F000004 and the
    // bit travels as the word lowbit.
    auto target = TargetOf(reinterpret_cast<HWND>(raw & ~uintptr_t(1)));
    if (!target) return FALSE;
    auto reply = Ask(*target, "foreground " + hostce::automation::HexHandle(target->remote) + ((raw & 1) ? " lowbit" : ""), kForegroundTimeoutMs);
    if (reply && *reply == "ok") return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

}  // namespace hostce::win
