// The automation transport's sockets: where they live and how commands and replies travel.
//
// Each serving process listens on the Unix stream socket "automation/<pid>" below the device
// directory. A socket path longer than sun_path allows (108 bytes) is reached through the
// directory's descriptor ("/proc/self/fd/<n>/<pid>"), so deep device directories work too.
// A command is one line ('\n') of at most kMaxCommandBytes; a reply is its byte count in
// decimal, '\n', then the bytes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hostce::automation {

using Deadline = std::chrono::steady_clock::time_point;

constexpr size_t kMaxCommandBytes = 64 * 1024;

std::filesystem::path SocketDirectory();
std::filesystem::path SocketPath(int pid);

// A listening socket bound at `path` (its directory created), which only its user may connect
// to (mode 0600); -1 on failure (errno set).
int ListenAt(const std::filesystem::path& path);
// The user of the process at the other end of a connected socket (as it was at connect time).
std::optional<uid_t> PeerUser(int fd);
// A connected socket, or -1 (errno: ENOENT when nobody ever served there, ECONNREFUSED when
// nobody listens any more).
int ConnectTo(const std::filesystem::path& path);

// Waits until `fd` is readable, or `wake` (when >= 0) is; false on timeout or wake.
bool WaitReadable(int fd, int wake, Deadline deadline);
// Reads one line (without its '\n'); nullopt at end of stream, on timeout or wake, and once
// kMaxCommandBytes have come without a '\n' (then *too_long is set, when given).
std::optional<std::string> ReadLine(int fd, int wake, Deadline deadline, bool* too_long = nullptr);
bool SendAll(int fd, std::string_view bytes);
bool SendReply(int fd, std::string_view reply);
std::optional<std::string> ReadReply(int fd, Deadline deadline);

}  // namespace hostce::automation
