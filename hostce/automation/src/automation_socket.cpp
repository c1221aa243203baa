// Unix sockets of the automation transport, and their framing.
#include "automation_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "hostce/device_dir.h"

namespace hostce::automation {
namespace {

// Checked in ReadReply before the buffer is allocated, so a header cannot ask for more than
// 67108864 bytes.
constexpr size_t kMaxReply = 64 * 1024 * 1024;

// Calls `use` with the address of `path`; a path too long for sun_path is reached through a
// descriptor of its directory, held open for the call.
int WithAddress(const std::filesystem::path& path, const std::function<int(const sockaddr_un&)>& use) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string text = path.string();
    int dir = -1;
    // The terminator needs a place too: of 108 bytes, a path may use 107, and one of 108 goes
    // through the directory.
    if (text.size() >= sizeof address.sun_path) {
        dir = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return -1;
        // With descriptor 7 and pid 4321 this is "/proc/self/fd/7/4321", short however deep the
        // directory lies. It works only while `dir` is open.
        text = "/proc/self/fd/" + std::to_string(dir) + "/" + path.filename().string();
        if (text.size() >= sizeof address.sun_path) {
            ::close(dir);
            errno = ENAMETOOLONG;
            return -1;
        }
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    int result = use(address);
    // The close may change errno, which the callers read: RemoveIfStale decides by it and
    // StartLocked prints it.
    int saved = errno;
    if (dir >= 0) ::close(dir);
    errno = saved;
    return result;
}

int NewSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

int MillisecondsLeft(Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A passed deadline gives 0, since a negative timeout would make poll wait without end. The
    // upper limit, 1073741824, keeps time_point::max() within int.
    return left.count() < 0 ? 0 : int(std::min<int64_t>(left.count(), 1 << 30));
}

// Reads what is there (up to `size` bytes) once readable; 0 at end, -1 on timeout or error.
ssize_t ReadSome(int fd, int wake, Deadline deadline, char* buf, size_t size) {
    if (!WaitReadable(fd, wake, deadline)) return -1;
    ssize_t n;
    do n = ::recv(fd, buf, size, 0);
    while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

// Worked out on each call; EnsureServing compares it with the running server's directory to notice
// a change of device.
std::filesystem::path SocketDirectory() { return DevicePath("automation"); }

std::filesystem::path SocketPath(int pid) { return SocketDirectory() / std::to_string(pid); }

int ListenAt(const std::filesystem::path& path) {
    std::error_code ec;
    // The error is not looked at here: without the directory, the bind below fails.
    std::filesystem::create_directories(path.parent_path(), ec);
    int fd = NewSocket();
    if (fd < 0) return -1;
    ::unlink(path.c_str());
    // Bind refuses a path that exists, even a dead socket's, hence the unlink before it.
    int bound = WithAddress(path, [fd](const sockaddr_un& a) {
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    });
    // Connecting needs write permission on the socket file: only its user gets it.
    if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

std::optional<uid_t> PeerUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // Without credentials the result is empty, which equals no user id, so Serve refuses the
    // connection.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return std::nullopt;
    return peer.uid;
}

int ConnectTo(const std::filesystem::path& path) {
    int fd = NewSocket();
    if (fd < 0) return -1;
    int connected = WithAddress(path, [fd](const sockaddr_un& a) {
        int r;
        do r = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        while (r != 0 && errno == EINTR);
        return r;
    });
    if (connected != 0) {
        int saved = errno;
        ::close(fd);
        // ECONNREFUSED must survive the close, as it lets RemoveIfStale delete the socket.
        errno = saved;
        return -1;
    }
    return fd;
}

bool WaitReadable(int fd, int wake, Deadline deadline) {
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        int n = ::poll(fds, wake >= 0 ? 2 : 1, MillisecondsLeft(deadline));
        // The time left is worked out again on each turn, so signals do not lengthen the wait.
        if (n < 0 && errno == EINTR) continue;
        // The wake descriptor wins even when data is waiting. Nobody reads it, so it stays
        // readable: a stop ends the wait in ServeConnection and then the one in Serve.
        if (n <= 0 || (wake >= 0 && fds[1].revents)) return false;
        return true;
    }
}

std::optional<std::string> ReadLine(int fd, int wake, Deadline deadline, bool* too_long) {
    std::string line;
    char c;
    // Byte by byte: a command is short, and nothing after its newline belongs to it.
    for (;;) {
        // The deadline is for the whole line; bytes that trickle in do not extend it.
        if (ReadSome(fd, wake, deadline, &c, 1) != 1) return std::nullopt;
        if (c == '\n') return line;
        // Tested after the newline, so a command of exactly kMaxCommandBytes still passes.
        if (line.size() == kMaxCommandBytes) {
            if (too_long) *too_long = true;
            return std::nullopt;
        }
        line += c;
    }
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
        // an error instead of a SIGPIPE that would end the process.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool SendReply(int fd, std::string_view reply) {
    // "ok" goes out as "2", a newline and "ok". The count lets a reply hold newlines itself, as
    // the one for "boxes" does.
    return SendAll(fd, std::to_string(reply.size()) + "\n") && SendAll(fd, reply);
}

std::optional<std::string> ReadReply(int fd, Deadline deadline) {
    auto header = ReadLine(fd, -1, deadline);
    // Digits only, and 12 at most, so std::stoull below cannot throw.
    if (!header || header->empty() || header->size() > 12 || header->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    size_t size = std::stoull(*header);
    if (size > kMaxReply) return std::nullopt;
    std::string reply(size, '\0');
    for (size_t got = 0; got < size;) {
        ssize_t n = ReadSome(fd, -1, deadline, reply.data() + got, size - got);
        // An end before `size` bytes drops the partial reply. A size of 0 never enters the loop
        // and gives an empty reply, not nullopt.
        if (n <= 0) return std::nullopt;
        got += size_t(n);
    }
    return reply;
}

}  // namespace hostce::automation
