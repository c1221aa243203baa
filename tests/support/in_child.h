// A step run in a forked child process on the same device, as another program of the handheld.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include "hostce/device_dir.h"

namespace testing_support {

// Runs f in a forked child that drops what it inherited of this process's host state (mappings,
// handles) first; the child's exit status, -1 when it did not exit.
template <class F>
int InChild(F f) {
    pid_t pid = fork();
    if (pid == 0) {
        hostce::ResetHostState();
        f();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
