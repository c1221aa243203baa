// Shared file mappings of the device and their robust process-shared mutexes.
#include "hostce/shared_mapping.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostce {
namespace {

// Opens a file under an exclusive lock, brings it to the wanted size, maps it shared and lets the
// caller's prepare function set it up before the lock is dropped. The file lock covers only this
// set-up; afterwards processes coordinate through mutexes stored inside the mapping, made by
// InitRobustMutex and taken by RobustLock. Failures have no return path: they print a message and
// abort the process.
[[noreturn]] void Fatal(const std::string& what, int err) {
    std::fprintf(stderr, "hostce: %s: %s\n", what.c_str(), std::strerror(err));
    std::abort();
}

// The file's descriptor, under an exclusive advisory lock while it lives.
class LockedFile {
public:
    LockedFile(const std::string& path, const SharedFileOptions& options) : path_(path), name_(options.name) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, options.mode);
        if (fd_ < 0) Fail("cannot open", errno);
        // A signal can interrupt the wait for the lock, so EINTR just tries again.
        while (::flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR) Fail("cannot lock", errno);
    }
    // The mapping keeps the file; the lock goes with the descriptor.
    ~LockedFile() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    [[noreturn]] void Fail(const char* problem, int err) const {
        Fatal(path_ + ": " + problem + " " + name_, err);
    }

    std::size_t Size() const {
        struct stat st{};
        if (::fstat(fd_, &st) != 0) Fail("cannot stat", errno);
        return std::size_t(st.st_size);
    }
    // Empties the file and gives it `size` zero bytes.
    void Restart(std::size_t size) {
        // Cutting to 0 first drops the old bytes, so growing the file again yields only zeros.
        if (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, off_t(size)) != 0) Fail("cannot size", errno);
    }
    void Reserve(std::size_t size) {
        // Claims the disk blocks now, so a full disk is reported here and not as a SIGBUS at some
        // later store into the mapping. A file system without fallocate is accepted as it is.
        if (::fallocate(fd_, 0, 0, off_t(size)) != 0 && errno != EOPNOTSUPP) Fail("no room for", errno);
    }
    void* Map(std::size_t size) {
        void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (base == MAP_FAILED) Fail("cannot map", errno);
        return base;
    }

private:
    std::string path_;
    std::string name_;
    int fd_ = -1;
};

}  // namespace

SharedMapping::SharedMapping(const std::filesystem::path& path, std::size_t size,
                             const SharedFileOptions& options, const Prepare& prepare)
    : base_(nullptr), size_(size) {
    // Runs at most twice. If 8192 bytes are wanted and 4096 found, the first pass unlinks the
    // file, and the second creates an empty one that counts as fresh and is sized. Processes that
    // mapped the old file keep it.
    for (int attempt = 0;; ++attempt) {
        LockedFile file(path.string(), options);
        std::size_t found = file.Size();
        bool fresh = found != size;
        if (fresh && found != 0 && options.replace_wrong_size) {
            // Another process may have replaced it just before us, with yet another size.
            if (attempt > 0) Fatal(path.string() + ": " + options.name + " keeps changing size", EINVAL);
            ::unlink(path.c_str());
            continue;
        }
        if (fresh) file.Restart(size);
        if (options.reserve_blocks) file.Reserve(size);
        base_ = file.Map(size);
        // Still under the file lock, so a second process opening the same file waits until the
        // contents are ready.
        prepare(base_, fresh);
        return;
    }
}

SharedMapping::~SharedMapping() { ::munmap(base_, size_); }

void InitRobustMutex(pthread_mutex_t& mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    // Robust means that the next locker is told when an owner died, where a plain mutex would
    // block it forever.
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    int err = pthread_mutex_init(&mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (err) Fatal("cannot make a shared mutex", err);
}

RobustLock::RobustLock(pthread_mutex_t& mutex) : mutex_(mutex) {
    int err = pthread_mutex_lock(&mutex_);
    // EOWNERDEAD still grants the lock. Unlocking without marking the mutex consistent would make
    // it permanently unusable for every process.
    if (err == EOWNERDEAD) err = pthread_mutex_consistent(&mutex_);
    if (err) Fatal("cannot lock a shared mutex", err);
}

RobustLock::~RobustLock() { pthread_mutex_unlock(&mutex_); }

}  // namespace hostce
