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
// - Access: only processes of the server's own user are answered: the socket (mode 0600) lies
//   in the private device directory, and the server checks each connection's peer
//   credentials, closing a stranger's unanswered. A command is at most 64 KiB: a longer one
//   gets an "error: ..." reply and ends its connection; any other text gets Execute's reply.
// - Calling: ServingPrograms lists the live servers of the current device; ExecuteIn sends one
//   command and waits for its reply. Neither needs windows of its own, so tools (the
//   emulator) use them from a plain process.
// - FindWindowW and SetForegroundWindow reach other processes through this: FindWindowW looks
//   at the process's own windows first, then asks the other programs of the device; a window
//   found there is returned as a proxy handle of the calling process, which only
//   SetForegroundWindow (with or without the low bit) and IsWindow accept. Proxies are never
//   reused.
// - Details: a server binds "automation/<pid>.new" and renames it into place once listening, so
//   a socket with nobody listening is always a dead server's. A socket path longer than
//   sun_path (108 bytes) is reached through "/proc/self/fd/<dir fd>/<pid>". One connection is
//   served at a time; a client silent for 10 s is dropped. At normal exit the socket is removed
//   and a command under way gets up to 2 s to send its reply. ResetHostState stops the server
//   (the next window starts it in the then current device). Remote FindWindowW waits up to
//   5 s per program, SetForegroundWindow on a proxy 5 s, IsWindow on a proxy 2 s; proxy
//   handles start at 0x7F000000 (real window handles count up from 0x10000 by 4).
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
