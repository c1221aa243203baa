// Automation across processes: a device program that has windows serves the automation
// commands (hostce/automation.h, Execute) to the other processes of its device.
//
// Contract:
// - Serving: the window system starts the server of a process when the process creates its
//   first window; it listens on a Unix socket below the device directory ("automation/<pid>")
//   and answers each connection's commands (one line in, one reply out; the reply is framed
//   by its byte count) on a thread of its own, so a busy user-interface thread does not stop
//   reading commands. The socket goes when the process ends normally; a dead process's socket
//   is removed by the next caller that finds nobody listening.
// - Calling: ServingPrograms lists the live servers of the current device; ExecuteIn sends one
//   command and waits for its reply. Neither needs windows of its own, so tools (the
//   emulator) use them from a plain process.
// - FindWindowW and SetForegroundWindow reach other processes through this: FindWindowW looks
//   at the process's own windows first, then asks the other programs of the device; a window
//   found there is returned as a proxy handle of the calling process, which only
//   SetForegroundWindow (with or without the low bit) and IsWindow accept. Proxies are never
//   reused.
// Thread-safe. Host-only: device code reaches this only through the platform calls above.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostce::automation {

struct ServingProgram {
    int pid = 0;
    std::string name;  // the program's file name as the process was started ("Tagwright", ...)
};

// Live programs of the device that serve automation, in ascending pid order.
std::vector<ServingProgram> ServingPrograms();

// Runs one Execute command in process `pid`; its reply, or nullopt when the process does not
// serve (gone, not started serving) or gave no reply within timeout_ms of real time.
std::optional<std::string> ExecuteIn(int pid, std::string_view command, int timeout_ms = 30000);

}  // namespace hostce::automation
