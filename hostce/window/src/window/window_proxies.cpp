// Proxy handles for windows of the device's other programs, and the requests between programs'
// window systems.
#include "window_proxies.h"

#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "ce/kernel.h"
#include "hostce/device_dir.h"
#include "hostce/program_requests.h"
#include "hostce/window.h"
#include "hostce/window_directory.h"
#include "window_state.h"

namespace hostce::win {
namespace {

// Gives windows of other programs handles that this process can use, and carries foreground and
// key requests both ways. FindRemoteWindow turns a match from the device's window order into a
// Target and ProxyFor gives that target its handle, which TargetOf later maps back when a call is
// made on it. Requests to another program go out through requests::Send, and those from other
// programs come in through AnswerRequest once AnswerOtherPrograms has run.
constexpr auto kRequestTimeout = std::chrono::seconds(5);

enum RequestKind : uint32_t { kRequestForeground = 1, kRequestKey = 2 };
constexpr uint32_t kLowBit = 0x100;  // with kRequestForeground
constexpr uint32_t kKeyUp = 0x100;   // with kRequestKey, beside the key code

// The start time is part of the key, so a later process that gets the same pid does not match an
// old proxy.
struct Target {
    int pid = 0;
    uint64_t start_time = 0;
    uintptr_t remote = 0;
    bool operator<(const Target& o) const {
        return std::tie(pid, start_time, remote) < std::tie(o.pid, o.start_time, o.remote);
    }
};

struct Proxies {
    std::mutex mutex;
    uintptr_t next = kFirstProxyHandle;  // only grows: a proxy value never names another window
    std::map<uintptr_t, Target> targets;
    std::map<Target, uintptr_t> by_target;
};

Proxies& P() {
    static Proxies* proxies = [] {
        auto* p = new Proxies;
        // A reset empties both maps but leaves `next` alone, so handles kept from before it find
        // no target and are not given out again.
        RegisterHostReset("window proxies", [p] {
            std::lock_guard<std::mutex> lock(p->mutex);
            p->targets.clear();
            p->by_target.clear();
        });
        return p;
    }();
    return *proxies;
}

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
    // The same target gets the same handle each time; new ones go 0x7F000000, 0x7F000004, and so
    // on.
    if (it != p.by_target.end()) return reinterpret_cast<HWND>(it->second);
    uintptr_t value = p.next;
    p.next += 4;
    p.targets[value] = target;
    p.by_target[target] = value;
    return reinterpret_cast<HWND>(value);
}

uint32_t AnswerRequest(const requests::Request& request) {
    HWND target = ToHwnd(uintptr_t(request.target));
    switch (request.kind) {
    case kRequestForeground:
        // The flag travels apart from the handle and is put back here: 0x10004 with kLowBit
        // becomes 0x10005.
        return SetForegroundWindow(ToHwnd(uintptr_t(request.target) | ((request.argument & kLowBit) ? 1 : 0)));
    case kRequestKey:
        hostce::window::DeliverKeyTo(FromHwnd(target), uint8_t(request.argument), request.argument & kKeyUp);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

// The lookup is exact, so the low bit must be cleared before asking.
bool IsProxyHandle(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd) >= kFirstProxyHandle && TargetOf(hwnd); }

HWND FindRemoteWindow(LPCWSTR class_name, LPCWSTR title) {
    if (class_name && IS_INTRESOURCE(class_name)) return nullptr;  // an atom means nothing elsewhere
    std::u16string cls = class_name ? Lowercase(class_name) : u"", text = title ? Lowercase(title) : u"";
    for (const auto& w : hostce::windows::ZOrder()) {
        if (w.own()) continue;
        if (class_name && Lowercase(w.class_name) != cls) continue;
        if (title && Lowercase(w.title) != text) continue;
        return ProxyFor(Target{w.pid, w.start_time, w.hwnd});
    }
    return nullptr;
}

BOOL RemoteIsWindow(HWND proxy) {
    auto target = TargetOf(proxy);
    return target && hostce::windows::Find(target->pid, target->start_time, target->remote);
}

BOOL RemoteSetForeground(HWND hwnd) {
    uintptr_t raw = reinterpret_cast<uintptr_t>(hwnd);
    auto target = TargetOf(reinterpret_cast<HWND>(raw & ~uintptr_t(1)));
    std::optional<uint32_t> answer;
    if (target)
        answer = requests::Send(target->pid, target->start_time,
                                requests::Request{kRequestForeground, target->remote, (raw & 1) ? kLowBit : 0},
                                kRequestTimeout);
    // An unknown proxy, no answer in time and a refusal all end in the same error.
    if (answer && *answer) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

void RemoteKey(int pid, uint64_t start_time, uintptr_t hwnd, uint8_t vk, bool up) {
    // Key code 0x0D going up is sent as 0x10D; AnswerRequest splits it again into the low byte and
    // the kKeyUp bit.
    requests::Send(pid, start_time, requests::Request{kRequestKey, hwnd, vk | (up ? kKeyUp : 0)}, kRequestTimeout);
}

void AnswerOtherPrograms() { requests::Serve(AnswerRequest); }

}  // namespace hostce::win
