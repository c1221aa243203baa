// Requests from one program of the device to another's window system, through the kernel's
// shared area: the sender waits for the answer, the receiving program answers on a thread of
// its own.
//
// Contract:
// - Serve starts this process's receiver with `handler` (a later call replaces the handler);
//   the receiver answers requests one at a time and is stopped, joined, by ResetHostState and
//   at normal exit. A forked child starts its own and leaves its parent's alone.
// - Send posts one request to the program (pid, start_time) and waits for its answer up to
//   `timeout` of real time. No answer (the program ended, does not serve, or did not answer
//   in time): nullopt, and the request is withdrawn. At most 32 requests wait on the device at
//   once; beyond that Send fails at once. A request whose sender ended is dropped.
// Thread-safe; host-only (device code sees it through the window calls).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace hostce::requests {

struct Request {
    uint32_t kind = 0;
    uint64_t target = 0;  // a window of the receiving program
    uint32_t argument = 0;
};

using Handler = std::function<uint32_t(const Request&)>;

void Serve(Handler handler);

std::optional<uint32_t> Send(int pid, uint64_t start_time, const Request& request,
                             std::chrono::milliseconds timeout);

}  // namespace hostce::requests
