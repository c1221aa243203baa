// The emulator as a child process of the test.
#include "emulator_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace emulator_test {

namespace {

std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
}

}  // namespace

EmuRun Emu(const std::vector<std::string>& args) {
    std::vector<std::string> words{"--device", std::getenv("TAGWRIGHT_DEVICE"), "--json"};
    words.insert(words.end(), args.begin(), args.end());
    return EmuWords(words);
}

EmuRun EmuWords(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{TAGWRIGHT_EMU};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // Standard error goes to a file: reading two pipes one after the other could block.
    // Close-on-exec, so that only the emulator's own stdout and stderr hold them: programs and
    // the listener that outlive it must not keep the pipe open.
    char errors_path[] = "/tmp/tagwright-emu-stderr-XXXXXX";
    int errors_fd = mkostemp(errors_path, O_CLOEXEC);
    int out[2];
    EmuRun run;
    if (errors_fd < 0 || pipe2(out, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors_fd, 2);
    pid_t pid = 0;
    int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (err == 0) {
        // The emulator's output ends when it and everything holding its stdout end: programs
        // and the listener it starts must not keep it open.
        run.output = ReadAll(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(out[0]);
    std::ifstream errors(errors_path);
    run.errors.assign(std::istreambuf_iterator<char>(errors), {});
    close(errors_fd);
    unlink(errors_path);
    if (auto json = emulator::Json::Parse(run.output)) run.json = *json;
    return run;
}

EmuInBackground::EmuInBackground(const std::vector<std::string>& args) {
    std::vector<std::string> words{TAGWRIGHT_EMU, "--device", std::getenv("TAGWRIGHT_DEVICE")};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = out[0];
    char c;
    while (pid_ > 0 && read(output_, &c, 1) == 1 && c != '\n') first_line_ += c;
}

EmuInBackground::~EmuInBackground() { Stop(); }

int EmuInBackground::Stop() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    return Wait();
}

int EmuInBackground::Wait() {
    if (pid_ <= 0) {
        if (output_ >= 0) close(output_);
        output_ = -1;
        return -1;
    }
    // Its output ends with it: the programs it starts hold none of its descriptors.
    rest_ += ReadAll(output_);
    close(output_);
    output_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Describe(const EmuRun& run) {
    std::ostringstream s;
    s << "exit status " << run.status << "\nstdout: " << run.output << "stderr: " << run.errors;
    return s.str();
}

}  // namespace emulator_test
