// Files of the device mapped shared by all its processes, and the robust process-shared mutex
// kept inside such a file. Host-only: device code never calls this.
//
// Contract:
//  - A SharedMapping maps `size` bytes of one file, read-write and shared: every mapping of the
//    same file, in this process or another, sees the others' stores at once. The destructor
//    unmaps; the file stays. The object is not itself synchronised (its owner shares it).
//  - Set-up is serialised between processes by an exclusive advisory lock on the file, held from
//    the open until the constructor returns. Under it, a file of another size than `size` (new,
//    or left by a build with another layout) is started afresh, all zeros, and then
//    `prepare(base, fresh)` checks or initialises the contents (`fresh`: started afresh here).
//    So no process that maps through here sees a half-made file, and a process that died inside
//    set-up leaves the file for the next prepare to judge. The file's layout and version checks
//    are the caller's, in prepare.
//  - Every failing system call is fatal: a line on standard error naming the file and the cause,
//    then abort (a device whose shared files cannot be mapped has nothing sensible to go on with).
//  - A robust mutex (InitRobustMutex) lives inside a mapping; RobustLock holds it. When a process
//    dies holding it, the next locker takes the data over as it stands and marks the mutex
//    consistent, so every update under it must leave the data usable after any of its stores.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <pthread.h>
#include <sys/types.h>

namespace hostce {

struct SharedFileOptions {
    // Says what the file is in error messages ("the kernel area").
    const char* name;
    // Permissions of a new file.
    mode_t mode = 0644;
    // A file of another size is unlinked and made anew rather than resized in place, so that a
    // process of another build still mapping it keeps the old file to itself.
    bool replace_wrong_size = false;
    // The file's blocks are taken at once, so that a full disk stops the process here with its
    // reason rather than with a bus error at the first store into an unbacked page. (Where the
    // file system cannot, the file stays sparse.)
    bool reserve_blocks = false;
};

class SharedMapping {
public:
    using Prepare = std::function<void(void* base, bool fresh)>;

    // Opens `path`, creating it if missing, and maps it as the contract says.
    SharedMapping(const std::filesystem::path& path, std::size_t size, const SharedFileOptions& options,
                  const Prepare& prepare);
    ~SharedMapping();
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    void* base() const { return base_; }
    std::size_t size() const { return size_; }

private:
    void* base_;
    std::size_t size_;
};

// Makes `mutex`, in shared memory, a process-shared robust mutex. Call once, under the set-up's
// file lock (in prepare).
void InitRobustMutex(pthread_mutex_t& mutex);

// Holds a mutex made by InitRobustMutex for its lifetime.
class RobustLock {
public:
    explicit RobustLock(pthread_mutex_t& mutex);
    ~RobustLock();
    RobustLock(const RobustLock&) = delete;
    RobustLock& operator=(const RobustLock&) = delete;

private:
    pthread_mutex_t& mutex_;
};

}  // namespace hostce
