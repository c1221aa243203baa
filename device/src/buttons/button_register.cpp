// The button register as a word in a shared file, and the driver kit's mapping of it.
#include <windows.h>
#include <ceddk.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/buttons.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"

namespace device::buttons {
namespace {

constexpr size_t kFileSize = 4096;  // one page, so that mappings of it are page-aligned

[[noreturn]] void Fatal(const char* what, const std::string& path) {
    std::fprintf(stderr, "device: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    std::abort();
}

// Maps the register's file, creating it with no button held when it is new. Creation runs
// under an advisory lock, so a second process never sees the word before it is set.
volatile uint32_t* MapRegisterFile() {
    std::string path = hostce::DevicePath("hw-button-register").string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fatal("cannot open", path);
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) Fatal("cannot lock", path);
    struct stat st{};
    if (::fstat(fd, &st) != 0) Fatal("cannot stat", path);
    bool fresh = size_t(st.st_size) != kFileSize;
    if (fresh && (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, off_t(kFileSize)) != 0)) Fatal("cannot size", path);
    void* base = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) Fatal("cannot map", path);
    auto* word = static_cast<volatile uint32_t*>(base);
    if (fresh) __atomic_store_n(word, kNoButtonHeld, __ATOMIC_SEQ_CST);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return word;
}

void Unmap(volatile uint32_t* word) { ::munmap(const_cast<uint32_t*>(word), kFileSize); }

struct Mappings {
    std::mutex mutex;
    std::set<volatile uint32_t*> open;
};

Mappings& OpenMappings() {
    static Mappings* mappings = [] {
        auto* m = new Mappings;
        hostce::RegisterHostReset("button-register", [m] {
            std::lock_guard<std::mutex> lock(m->mutex);
            for (auto* word : m->open) Unmap(word);
            m->open.clear();
        });
        return m;
    }();
    return *mappings;
}

// The host side's own short-lived mapping, for one access.
template <class F>
auto WithRegister(F&& f) {
    volatile uint32_t* word = MapRegisterFile();
    auto result = f(word);
    Unmap(word);
    return result;
}

}  // namespace

void HoldButton(uint32_t button) {
    WithRegister([&](volatile uint32_t* w) { return __atomic_store_n(w, button, __ATOMIC_SEQ_CST), 0; });
}

void ReleaseButton() { HoldButton(kNoButtonHeld); }

uint32_t ButtonRegister() {
    return WithRegister([](volatile uint32_t* w) { return __atomic_load_n(w, __ATOMIC_SEQ_CST); });
}

int MappedButtonRegisters() {
    auto& m = OpenMappings();
    std::lock_guard<std::mutex> lock(m.mutex);
    return int(m.open.size());
}

}  // namespace device::buttons

using namespace device::buttons;

PVOID WINAPI MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, ULONG NumberOfBytes, BOOLEAN) {
    if (hostce::ShouldFail("MmMapIoSpace")) return NULL;
    if (PhysicalAddress.QuadPart != LONGLONG(kButtonRegisterAddress) || NumberOfBytes == 0 || NumberOfBytes > 4)
        return NULL;
    volatile uint32_t* word = MapRegisterFile();
    auto& m = OpenMappings();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.open.insert(word);
    return const_cast<uint32_t*>(word);
}

void WINAPI MmUnmapIoSpace(PVOID BaseAddress, ULONG) {
    auto* word = static_cast<volatile uint32_t*>(BaseAddress);
    auto& m = OpenMappings();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.open.erase(word)) Unmap(word);
}
