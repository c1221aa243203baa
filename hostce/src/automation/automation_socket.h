// The automation transport's sockets: where they live and how commands and replies travel.
//
// Each serving process listens on the Unix stream socket "automation/<pid>" below the device
// directory. A socket path longer than sun_path allows (108 bytes) is reached through the
// directory's descriptor ("/proc/self/fd/<n>/<pid>"), so deep device directories work too.
// A command is one line ('\n'); a reply is its byte count in decimal, '\n', then the bytes.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hostce::automation {

using Deadline = std::chrono::steady_clock::time_point;

std::filesystem::path SocketDirectory();
std::filesystem::path SocketPath(int pid);

// A listening socket bound at `path` (its directory created); -1 on failure (errno set).
int ListenAt(const std::filesystem::path& path);
// A connected socket, or -1 (errno: ENOENT when nobody ever served there, ECONNREFUSED when
// nobody listens any more).
int ConnectTo(const std::filesystem::path& path);

// Waits until `fd` is readable, or `wake` (when >= 0) is; false on timeout or wake.
bool WaitReadable(int fd, int wake, Deadline deadline);
// Reads one line (without its '\n'); nullopt at end of stream, on timeout or wake.
std::optional<std::string> ReadLine(int fd, int wake, Deadline deadline);
bool SendAll(int fd, std::string_view bytes);
bool SendReply(int fd, std::string_view reply);
std::optional<std::string> ReadReply(int fd, Deadline deadline);

}  // namespace hostce::automation
