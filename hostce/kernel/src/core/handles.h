// The process's table of kernel handles (events, queues, threads, processes, files, ...).
//
// Every kernel HANDLE the platform hands out is an entry here, owning a reference to its
// object; CloseHandle removes the entry and the object goes when its last reference does.
// Values are small multiples of 4 above 0x100, never NULL or INVALID_HANDLE_VALUE, and are
// not reused while the process lives, so a stale handle is reported as invalid. Thread-safe.
#pragma once

#include <memory>

#include "ce/base.h"

namespace hostce {

struct KernelObject {
    virtual ~KernelObject() = default;
    virtual const char* KindName() const = 0;
};

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes the entry; false (and nothing done) for a handle that is not in the table.
bool RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace hostce
