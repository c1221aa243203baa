// Device-wide locks of the emulator's processes.
#include "device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "cli.h"
#include "hostce/device_dir.h"

namespace emulator {

namespace {

// Close-on-exec: the programs a command starts outlive it and must not hold its lock.
int OpenLockFile(const std::string& name) {
    int fd = ::open(hostce::DevicePath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw CommandError("cannot open the device's lock " + name);
    return fd;
}

}  // namespace

DeviceLock::DeviceLock(const std::string& name) : fd_(OpenLockFile(name)) {
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd_);
        throw CommandError("cannot take the device's lock " + name);
    }
}

std::unique_ptr<DeviceLock> DeviceLock::TryTake(const std::string& name) {
    int fd = OpenLockFile(name);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<DeviceLock> lock(new DeviceLock());
    lock->fd_ = fd;
    return lock;
}

DeviceLock::~DeviceLock() { Release(); }

void DeviceLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the only descriptor lets go of the flock
    fd_ = -1;
}

}  // namespace emulator
