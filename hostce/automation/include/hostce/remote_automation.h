// Automation across processes: a device program that has windows serves the automation
// commands (hostce/automation.h, Execute) to the other processes of its device.
//
// Contract:
// - Serving: a process that called ServeWithWindows (the programs' entry and the test main
//   do) starts its server when it creates its first window (the window system tells its
//   observer); it listens on a Unix socket below the device directory ("automation/<pid>")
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
// - Details: a server binds "automation/<pid>.new" and renames it into place once listening, so
//   a socket with nobody listening is always a dead server's. A socket path longer than
//   sun_path (108 bytes) is reached through "/proc/self/fd/<dir fd>/<pid>". One connection is
//   served at a time; a client silent for 10 s is dropped. At normal exit the socket is removed
//   and a command under way gets up to 2 s to send its reply. ResetHostState stops the server
//   (the next window starts it in the then current device).
// Thread-safe; host-only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostce::automation {

// From now on, this process serves automation once it has a window.
void ServeWithWindows();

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
