// Device-wide hardware state: one small memory-mapped file per piece of hardware, shared by
// every process of one simulated device and settable from outside (tests, the emulator).
//
// A SharedState<T> names a file "hw-<name>.state" in the device directory. The file holds a
// header (a magic number, the payload's size, a process-shared robust mutex) and one T. The
// first process to open it creates it with a value-initialised T (its default member values);
// every process then reads and writes the T only inside With(), under the mutex. A process that
// dies holding the mutex does not block the others: the next locker takes the state as it is.
//
// Adding hardware (the button register, the GPS fix, ...): declare a trivially copyable struct
// with default member values, and one `SharedState<YourStruct> state{"yours"}` in the .cpp
// that owns it; nothing here changes. Changing a struct's size makes existing files of it start
// afresh. T must not hold pointers: each process maps the file at its own address.
//
// Mappings are cached per process and dropped by hostce::ResetHostState (a test's fresh device
// directory maps afresh). Thread-safe.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

#include "hostce/shared_mapping.h"

namespace device {

namespace detail {

// The untyped part: opens (creating if needed) and maps one state file, locks its mutex.
class SharedRegion {
public:
    SharedRegion(const char* name, std::size_t payload_size, void (*initialise)(void*));
    SharedRegion(const SharedRegion&) = delete;
    SharedRegion& operator=(const SharedRegion&) = delete;

    // Holds the region's mutex (and the mapping) for its lifetime.
    class Lock {
    public:
        explicit Lock(SharedRegion& region);
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        void* payload() const;

    private:
        std::shared_ptr<hostce::SharedMapping> mapping_;
        hostce::RobustLock lock_;
    };

private:
    std::shared_ptr<hostce::SharedMapping> Map();

    const char* name_;
    std::size_t payload_size_;
    void (*initialise_)(void*);
    std::mutex mutex_;
    std::shared_ptr<hostce::SharedMapping> cached_;
};

}  // namespace detail

template <class T>
class SharedState {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>,
                  "shared hardware state must be plain data");

public:
    explicit SharedState(const char* name)
        : region_(name, sizeof(T), [](void* p) { new (p) T{}; }) {}

    // Runs f(T&) under the device-wide lock and returns what it returns.
    template <class F>
    decltype(auto) With(F&& f) {
        detail::SharedRegion::Lock lock(region_);
        return f(*static_cast<T*>(lock.payload()));
    }

    // A copy of the current state.
    T Read() {
        return With([](T& t) { return t; });
    }

private:
    detail::SharedRegion region_;
};

}  // namespace device
