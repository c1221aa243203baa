// Calling the automation servers of the device's other processes.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "automation_socket.h"
#include "hostce/process_identity.h"
#include "hostce/program_record.h"
#include "hostce/remote_automation.h"

namespace hostce::automation {
namespace {

// Signal 0 delivers nothing and only tests the pid. EPERM means the process is there but belongs
// to another user, so it counts as existing.
bool ProcessExists(int pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A socket nobody listens on is a dead server's (servers rename theirs into place only once
// listening): it goes.
void RemoveIfStale(int pid, int connect_error) {
    // Other connect errors leave the file alone as long as the pid exists, since they do not prove
    // that nobody listens.
    if (connect_error == ECONNREFUSED || !ProcessExists(pid)) ::unlink(SocketPath(pid).c_str());
}

std::string ProgramName(int pid) {
    auto runs = ProgramRuns();
    // Searched from the end, as a pid can occur in several records; without a running one the
    // kernel's name serves.
    auto it = std::find_if(runs.rbegin(), runs.rend(),
                           [pid](const ProgramRun& r) { return r.pid == pid && r.state == RunState::Running; });
    return it != runs.rend() ? it->name : KernelProcessName(pid);
}

std::vector<int> SocketPids() {
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(SocketDirectory(), ec)) {
        std::string name = entry.path().filename().string();
        // Skips a server's "<pid>.new", which is not in place yet. Nine digits at most (999999999)
        // keep std::stoi within int.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9) continue;
        pids.push_back(std::stoi(name));
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

}  // namespace

std::vector<ServingProgram> ServingPrograms() {
    std::vector<ServingProgram> programs;
    for (int pid : SocketPids()) {
        // The connection is only a probe: it is closed without a command, which the server reads
        // as the end of the stream.
        int fd = ConnectTo(SocketPath(pid));
        if (fd < 0) {
            RemoveIfStale(pid, errno);
            continue;
        }
        ::close(fd);
        programs.push_back({pid, ProgramName(pid)});
    }
    return programs;
}

std::optional<std::string> ExecuteIn(int pid, std::string_view command, int timeout_ms) {
    // The server would take the text after a newline as a second command.
    if (command.find('\n') != std::string_view::npos) return std::nullopt;
    // One deadline covers the reply's header and body together.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
    int fd = ConnectTo(SocketPath(pid));
    if (fd < 0) {
        RemoveIfStale(pid, errno);
        return std::nullopt;
    }
    std::optional<std::string> reply;
    if (SendAll(fd, std::string(command) + "\n")) reply = ReadReply(fd, deadline);
    ::close(fd);
    return reply;
}

}  // namespace hostce::automation
