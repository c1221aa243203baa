// Processes: CreateProcessW starts the host program installed at a CE path, as a separate
// process of the same device; its handles are waitable and report the exit code.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ce/kernel.h"
#include "hostce/ce_paths.h"
#include "hostce/device_dir.h"
#include "hostce/process.h"
#include "hostce/program_record.h"
#include "hostce/utf.h"
#include "kernel/calls.h"
#include "kernel/objects.h"

extern char** environ;

using namespace hostce::kernel;

namespace {

struct ProcessState {
    pid_t pid = 0;
    std::shared_ptr<Area> area;
    std::atomic<bool> finished{false};
    std::atomic<DWORD> exit_code{STILL_ACTIVE};
    std::atomic<bool> terminated{false};
    std::atomic<DWORD> terminate_code{0};
};

// One object for both the process handle and its main thread's handle: both are signalled
// when the process ends.
struct ProcessObject final : Waitable {
    ProcessObject(std::shared_ptr<ProcessState> s, const char* kind) : state(std::move(s)), kind_name(kind) {}
    const char* KindName() const override { return kind_name; }
    std::shared_ptr<Area> NotifyArea() const override { return state->area; }
    bool Ready(const WaitMark&) override { return state->finished.load(); }
    const std::shared_ptr<ProcessState> state;
    const char* const kind_name;
};

// Records the child's end, whatever happens to its handles, and announces it.
void Finish(ProcessState& state) {
    int status = 0;
    while (waitpid(state.pid, &status, 0) < 0 && errno == EINTR) {
    }
    DWORD code = WIFEXITED(status) ? DWORD(WEXITSTATUS(status)) : DWORD(128 + WTERMSIG(status));
    if (state.terminated.load()) code = state.terminate_code.load();
    state.exit_code.store(code);
    state.finished.store(true);
    state.area->Notify();
}

// One thread of this process reaps every program it started, waiting on their process
// descriptors. It ends when this process ends (the programs still running go on without a
// parent here), so that nothing of ours runs while the process takes itself down. A child made
// by fork starts its own reaper and leaves the parent's alone.
class Reaper {
public:
    // False when the process cannot be watched (no descriptor left for it).
    static bool Watch(const std::shared_ptr<ProcessState>& state) {
        static std::mutex mutex;
        static Reaper* current = nullptr;  // never destroyed: a forked child must not join it
        std::lock_guard<std::mutex> lock(mutex);
        if (!current || current->owner_ != getpid()) {
            current = new Reaper;
            atexit([] { current->Stop(); });
        }
        return current->Add(state);
    }

private:
    Reaper() : owner_(getpid()), poll_(epoll_create1(EPOLL_CLOEXEC)), stop_(eventfd(0, EFD_CLOEXEC)) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = stop_;
        epoll_ctl(poll_, EPOLL_CTL_ADD, stop_, &event);
        thread_ = std::thread([this] { Run(); });
    }

    bool Add(const std::shared_ptr<ProcessState>& state) {
        int process = int(syscall(SYS_pidfd_open, state->pid, 0));
        if (process < 0) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            watched_[process] = state;
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = process;
        epoll_ctl(poll_, EPOLL_CTL_ADD, process, &event);
        return true;
    }

    void Run() {
        for (;;) {
            epoll_event events[16];
            int n = epoll_wait(poll_, events, 16, -1);
            for (int i = 0; i < n; ++i) {
                if (events[i].data.fd == stop_) return;
                std::shared_ptr<ProcessState> state;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    auto found = watched_.find(events[i].data.fd);
                    if (found == watched_.end()) continue;
                    state = std::move(found->second);
                    watched_.erase(found);
                }
                epoll_ctl(poll_, EPOLL_CTL_DEL, events[i].data.fd, nullptr);
                close(events[i].data.fd);
                Finish(*state);
            }
        }
    }

    void Stop() {
        if (owner_ != getpid() || !thread_.joinable()) return;
        uint64_t one = 1;
        while (write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }

    const pid_t owner_;
    const int poll_;
    const int stop_;
    std::mutex mutex_;
    std::map<int, std::shared_ptr<ProcessState>> watched_;
    std::thread thread_;
};

// The program a file in the file root stands for: itself when executable, or the target named
// by a "#!hostce <path>" first line. 0 or the error to report.
DWORD ResolveProgram(const std::filesystem::path& file, std::string* program) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return ERROR_FILE_NOT_FOUND;
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    const std::string marker = "#!hostce ";
    if (first.rfind(marker, 0) == 0) {
        *program = first.substr(marker.size());
        return access(program->c_str(), X_OK) == 0 ? 0 : ERROR_FILE_NOT_FOUND;
    }
    *program = file.string();
    return access(program->c_str(), X_OK) == 0 ? 0 : ERROR_BAD_EXE_FORMAT;
}

struct ChildOutput {
    std::mutex mutex;
    std::filesystem::path path;  // empty: children inherit the caller's streams
};

ChildOutput& Output() {
    static auto* output = [] {
        auto* o = new ChildOutput;
        hostce::RegisterHostReset("child output", [o] {
            std::lock_guard<std::mutex> lock(o->mutex);
            o->path.clear();
        });
        return o;
    }();
    return *output;
}

// Spawns the program; with a child output set, its stdin reads nothing and stdout and stderr
// append to the file. A program starts with no signal blocked, whatever the starting thread
// blocks (a server that waits for its signals in one thread blocks them in all others), so
// that it ends on SIGTERM as any program does. 0 or the errno of the failure.
int Spawn(pid_t* pid, const std::string& program, char* const argv[]) {
    std::filesystem::path output;
    {
        std::lock_guard<std::mutex> lock(Output().mutex);
        output = Output().path;
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    int err = posix_spawn(pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return err;
}

struct StartRecord {
    std::mutex mutex;
    std::vector<hostce::ProcessStart> starts;
};

StartRecord& Starts() {
    static auto* record = [] {
        auto* r = new StartRecord;
        hostce::RegisterHostReset("process starts", [r] {
            std::lock_guard<std::mutex> lock(r->mutex);
            r->starts.clear();
        });
        return r;
    }();
    return *record;
}

// CreateProcessW's work, with somewhere to put the process's handles; the call records what
// came of it.
BOOL StartProcess(LPCWSTR pszImageName, LPCWSTR pszCmdLine, LPPROCESS_INFORMATION pProcInfo);

}  // namespace

namespace hostce {

std::vector<ProcessStart> ProcessStarts() {
    std::lock_guard<std::mutex> lock(Starts().mutex);
    return Starts().starts;
}

void SetChildOutput(const std::filesystem::path& path) {
    std::lock_guard<std::mutex> lock(Output().mutex);
    Output().path = path;
}

}  // namespace hostce

BOOL WINAPI CreateProcessW(LPCWSTR pszImageName, LPCWSTR pszCmdLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL, DWORD, LPVOID, LPWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION pProcInfo) {
    PROCESS_INFORMATION own{};
    if (!pProcInfo) pProcInfo = &own;
    BOOL started = StartProcess(pszImageName, pszCmdLine, pProcInfo);
    hostce::ProcessStart record{pszImageName ? pszImageName : u"", pszCmdLine ? pszCmdLine : u"", started != FALSE,
                                started ? int(pProcInfo->dwProcessId) : 0, started ? 0 : GetLastError()};
    // Handles the caller did not ask for are not left open.
    if (started && pProcInfo == &own) {
        CloseHandle(own.hProcess);
        CloseHandle(own.hThread);
    }
    {
        std::lock_guard<std::mutex> lock(Starts().mutex);
        Starts().starts.push_back(std::move(record));
    }
    return started;
}

namespace {

BOOL StartProcess(LPCWSTR pszImageName, LPCWSTR pszCmdLine, LPPROCESS_INFORMATION pProcInfo) {
    if (InjectedFailure("CreateProcessW", ERROR_NOT_ENOUGH_MEMORY)) return FALSE;
    if (!pszImageName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto file = hostce::CePathToHost(pszImageName);
    if (!file) {
        SetLastError(ERROR_BAD_PATHNAME);
        return FALSE;
    }
    std::string program;
    if (DWORD err = ResolveProgram(*file, &program)) {
        SetLastError(err);
        return FALSE;
    }
    std::string command_line = hostce::ToUtf8(pszCmdLine);
    std::vector<char*> argv{program.data()};
    if (!command_line.empty()) argv.push_back(command_line.data());
    argv.push_back(nullptr);

    auto state = std::make_shared<ProcessState>();
    state->area = Area::Current();
    int err = Spawn(&state->pid, program, argv.data());
    if (err) {
        SetLastError(err == ENOEXEC ? ERROR_BAD_EXE_FORMAT : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!Reaper::Watch(state)) {  // a program nobody would reap is not left running
        kill(state->pid, SIGKILL);
        Finish(*state);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    pProcInfo->hProcess = hostce::InsertHandle(std::make_shared<ProcessObject>(state, "process"));
    pProcInfo->hThread = hostce::InsertHandle(std::make_shared<ProcessObject>(state, "thread"));
    pProcInfo->dwProcessId = DWORD(state->pid);
    pProcInfo->dwThreadId = DWORD(state->pid);  // a Linux process's main thread id is its pid
    return TRUE;
}

}  // namespace

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto object = hostce::LookupHandleAs<ProcessObject>(hProcess);
    if (!object || !lpExitCode) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = object->state->finished.load() ? object->state->exit_code.load() : STILL_ACTIVE;
    return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE hProcess, DWORD uExitCode) {
    auto object = hostce::LookupHandleAs<ProcessObject>(hProcess);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->state->finished.load()) return TRUE;
    object->state->terminate_code.store(uExitCode);
    object->state->terminated.store(true);
    kill(object->state->pid, SIGKILL);
    return TRUE;
}
