// Handle values to kernel objects, per process.
#include "handles.h"

#include <mutex>
#include <unordered_map>

#include "hostce/device_dir.h"

namespace hostce {
namespace {

// Maps handle values to shared kernel objects under one mutex. InsertHandle issues the next value,
// LookupHandle hands out a further reference, and RemoveHandle gives up the table's own. Objects
// are released after unlocking, since a destructor that came back to the table would deadlock on
// the non-recursive mutex.
struct HandleTable {
    std::mutex mutex;
    uintptr_t next = 0x104;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> entries;
};

HandleTable& Handles() {
    static HandleTable* table = [] {
        auto* t = new HandleTable;
        RegisterHostReset("handles", [] {
            std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> dropped;
            {
                std::lock_guard<std::mutex> lock(Handles().mutex);
                // Only the entries go; next keeps counting, so handles from before a reset do not
                // match new objects.
                dropped.swap(Handles().entries);
            }
        });
        return t;
    }();
    return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    auto& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    uintptr_t value = t.next;
    t.next += 4;
    t.entries.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    auto& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
    // The returned reference keeps the object alive even if another thread removes the handle
    // meanwhile.
    return it == t.entries.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> dropped;  // destroyed outside the lock
    auto& t = Handles();
    // Must stay declared after dropped: locals are destroyed in reverse order, so the unlock comes
    // first.
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.entries.end()) return false;
    dropped = std::move(it->second);
    t.entries.erase(it);
    return true;
}

}  // namespace hostce
