// Memory-mapped state files with a process-shared robust mutex, one per piece of hardware.
#include "device/shared_state.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostce/device_dir.h"

namespace device::detail {
namespace {

constexpr uint64_t kMagic = 0x5441475752485731ull;  // "TAGWRHW1"

struct Header {
    uint64_t magic;
    uint64_t payload_size;
    pthread_mutex_t mutex;
};

constexpr std::size_t kPayloadOffset = (sizeof(Header) + 63) / 64 * 64;

[[noreturn]] void Fatal(const std::string& what, const std::string& path) {
    std::fprintf(stderr, "device: %s %s: %s\n", what.c_str(), path.c_str(), std::strerror(errno));
    std::abort();
}

// The file descriptor of a state file, held under an exclusive advisory lock while it is
// checked and, if need be, created; unlocked and closed when done.
class LockedFile {
public:
    explicit LockedFile(const std::string& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) Fatal("cannot open", path);
        while (::flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR) Fatal("cannot lock", path);
    }
    // Unlocked explicitly: the mapping keeps the open file, and with it the lock, alive.
    ~LockedFile() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    std::size_t Size() const {
        struct stat st{};
        if (::fstat(fd_, &st) != 0) Fatal("cannot stat", path_);
        return std::size_t(st.st_size);
    }
    void Resize(std::size_t size) {
        if (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, off_t(size)) != 0) Fatal("cannot size", path_);
    }
    void* Map(std::size_t size) {
        void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (base == MAP_FAILED) Fatal("cannot map", path_);
        return base;
    }

private:
    std::string path_;
    int fd_ = -1;
};

void InitialiseMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

}  // namespace

struct SharedMapping {
    void* base = nullptr;
    std::size_t size = 0;
    ~SharedMapping() { ::munmap(base, size); }
    Header* header() const { return static_cast<Header*>(base); }
    void* payload() const { return static_cast<char*>(base) + kPayloadOffset; }
};

SharedRegion::SharedRegion(const char* name, std::size_t payload_size, void (*initialise)(void*))
    : name_(name), payload_size_(payload_size), initialise_(initialise) {
    hostce::RegisterHostReset((std::string("hw-") + name).c_str(), [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        cached_.reset();
    });
}

std::shared_ptr<SharedMapping> SharedRegion::Map() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cached_) return cached_;
    std::string path = hostce::DevicePath(std::string("hw-") + name_ + ".state").string();
    LockedFile file(path);
    auto mapping = std::make_shared<SharedMapping>();
    mapping->size = kPayloadOffset + payload_size_;
    bool valid = file.Size() == mapping->size;
    if (valid) {
        mapping->base = file.Map(mapping->size);
        valid = mapping->header()->magic == kMagic && mapping->header()->payload_size == payload_size_;
        if (!valid) {
            ::munmap(mapping->base, mapping->size);
            mapping->base = nullptr;
        }
    }
    if (!valid) {
        // A new file, or one of another layout: start afresh. The advisory lock keeps a
        // second process from mapping it half made.
        file.Resize(mapping->size);
        mapping->base = file.Map(mapping->size);
        InitialiseMutex(&mapping->header()->mutex);
        initialise_(mapping->payload());
        mapping->header()->payload_size = payload_size_;
        __atomic_store_n(&mapping->header()->magic, kMagic, __ATOMIC_RELEASE);
    }
    cached_ = mapping;
    return mapping;
}

SharedRegion::Lock::Lock(SharedRegion& region) : mapping_(region.Map()) {
    pthread_mutex_t* mutex = &mapping_->header()->mutex;
    int rc = pthread_mutex_lock(mutex);
    // Its last holder died inside With(): the state is what that process left, still usable.
    if (rc == EOWNERDEAD) pthread_mutex_consistent(mutex);
    else if (rc != 0) {
        errno = rc;
        Fatal("cannot lock the state of", region.name_);
    }
}

SharedRegion::Lock::~Lock() { pthread_mutex_unlock(&mapping_->header()->mutex); }

void* SharedRegion::Lock::payload() const { return mapping_->payload(); }

}  // namespace device::detail
