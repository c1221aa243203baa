// Local access to the automation server: only processes of the device's own user are
// answered, and a malformed or oversized command gets an error reply, never a crash or a hang.
#include <gtest/gtest.h>
#include <windows.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hostce/device_dir.h"
#include "hostce/remote_automation.h"

namespace {

constexpr size_t kMaxCommandBytes = 64 * 1024;
constexpr int kPatienceMs = 10000;

// A raw connection to a server socket (by default this process's own), as any client could
// make it.
class Connection {
public:
    explicit Connection(const std::filesystem::path& socket = SocketPath()) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = socket.string();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    static std::filesystem::path SocketPath() { return hostce::DevicePath("automation") / std::to_string(getpid()); }

    bool connected() const { return connected_; }

    // False once the server stopped taking bytes.
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }

    // The next reply (a byte count, '\n', the bytes), or nullopt at the end of the stream or
    // after 10 s without one.
    std::optional<std::string> Reply() {
        std::string header;
        char c = 0;
        while (Read(&c, 1) && c != '\n') header += c;
        if (c != '\n' || header.empty()) return std::nullopt;
        std::string reply(std::stoul(header), '\0');
        for (size_t got = 0; got < reply.size(); ++got)
            if (!Read(&reply[got], 1)) return std::nullopt;
        return reply;
    }

    // True when the server closed the connection without sending anything more (a close with
    // bytes of ours still unread reaches us as a reset).
    bool Ended() {
        char c;
        return !Read(&c, 1) && ended_;
    }

private:
    bool Read(char* c, size_t n) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kPatienceMs) != 1) return false;
        ssize_t got = ::recv(fd_, c, n, 0);
        ended_ = got == 0 || (got < 0 && errno == ECONNRESET);
        return got == ssize_t(n);
    }

    int fd_ = -1;
    bool connected_ = false;
    bool ended_ = false;
};

// A window of this process starts its automation server.
class AutomationAccess : public testing::Test {
protected:
    void SetUp() override {
        hostce::automation::ServeWithWindows();
        window_ = CreateWindowExW(0, u"Static", u"here", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(std::filesystem::exists(Connection::SocketPath()));
    }
    void TearDown() override { DestroyWindow(window_); }

    HWND window_ = nullptr;
};

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(AutomationAccess, MalformedCommandsGetErrorRepliesOnAConnectionThatGoesOn) {
    // Each row: a command line without its newline, and the reply.
    const struct {
        std::string command;
        const char* reply;
    } rows[] = {
        {"bogus", "error: unknown command"},
        {"", "error: unknown command"},
        {"   ", "error: unknown command"},
        {"screen-size\r", "error: unknown command"},
        {"\"unterminated", "error: unknown command"},
        {"\"bad escape \\u12", "error: unknown command"},
        {std::string("scre\0en-size", 12), "error: unknown command"},
        {"\xff\xfe\x80 list", "error: unknown command"},
        {"tap zz", "error: bad argument"},
        {"tap 12345678901234567", "error: bad argument"},
        {"pick-id 1051 99999999999999999999", "error: bad argument"},
        {"answer -", "error: no box open"},
        {"is-window 4", "no"},
        {"bogus" + std::string(kMaxCommandBytes - 5, ' '), "error: unknown command"},  // the longest command
        {"screen-size", "480x640"},
    };
    Connection connection;
    ASSERT_TRUE(connection.connected());
    for (const auto& row : rows) {
        ASSERT_TRUE(connection.Send(row.command + "\n")) << row.command.substr(0, 40);
        EXPECT_EQ(connection.Reply().value_or("<no reply>"), row.reply) << row.command.substr(0, 40);
    }
}

TEST_F(AutomationAccess, AnOversizedCommandGetsAnErrorAndEndsItsConnection) {
    {
        Connection connection;
        ASSERT_TRUE(connection.connected());
        // The server stops reading at the limit, so the end of the command may not get through.
        connection.Send(std::string(kMaxCommandBytes + 1, 'x') + " and more\n");
        EXPECT_EQ(connection.Reply().value_or("<no reply>"), "error: command longer than 65536 bytes");
        EXPECT_TRUE(connection.Ended());
    }
    Connection next;
    ASSERT_TRUE(next.connected());
    ASSERT_TRUE(next.Send("screen-size\n"));
    EXPECT_EQ(next.Reply().value_or("<no reply>"), "480x640");
}

TEST_F(AutomationAccess, OnlyTheDevicesUserIsAnswered) {
    EXPECT_EQ(ModeOf(hostce::DeviceDir()), 0700u);
    EXPECT_EQ(ModeOf(Connection::SocketPath()), 0600u);
    if (geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root";
    // Opened up, as by a careless chmod: the peer credentials still keep another user out.
    ASSERT_EQ(::chmod(hostce::DeviceDir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(hostce::DevicePath("automation").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(Connection::SocketPath().c_str(), 0666), 0);
    const auto socket = Connection::SocketPath();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 0: connected and closed unanswered; 1: answered; 2: could not connect.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        Connection stranger(socket);
        if (!stranger.connected()) _exit(2);
        stranger.Send("screen-size\n");
        _exit(stranger.Reply() ? 1 : stranger.Ended() ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    Connection own;
    ASSERT_TRUE(own.Send("screen-size\n"));
    EXPECT_EQ(own.Reply().value_or("<no reply>"), "480x640");
}

}  // namespace
