// WaitForSingleObject / WaitForMultipleObjects over events, queue ends, threads and processes.
#include <vector>

#include "ce/kernel.h"
#include "kernel/objects.h"

using namespace hostce::kernel;

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL fWaitAll, DWORD dwMilliseconds) {
    // Waiting for all is not part of the platform.
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles || fWaitAll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    for (DWORD i = 0; i < nCount; ++i) {
        auto object = hostce::LookupHandleAs<Waitable>(lpHandles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    // All objects of one wait belong to one device; its area's sequence word announces changes.
    auto area = objects.front()->NotifyArea();
    std::vector<const SharedRef*> shared;
    for (const auto& object : objects)
        if (auto* ref = dynamic_cast<const SharedRef*>(object.get())) shared.push_back(ref);
    const bool untimed = dwMilliseconds == INFINITE;
    std::vector<WaitMark> marks(nCount);
    bool began = false;
    DWORD index = 0;
    // Counted as waiting from the first check to the consumption, both under the lock: a set
    // made while the wait is seen as waiting is one the wait takes.
    bool signalled = area->WaitUntil(dwMilliseconds, [&] {
        if (!began) {
            for (DWORD i = 0; i < nCount; ++i) objects[i]->Begin(marks[i]);
            CountWaiting(shared, 1, untimed);
            began = true;
        }
        // The lowest signalled index wins, and only that object is consumed.
        for (DWORD i = 0; i < nCount; ++i) {
            if (objects[i]->Ready(marks[i])) {
                objects[i]->Consume(marks[i]);
                CountWaiting(shared, -1, untimed);
                index = i;
                return true;
            }
        }
        return false;
    });
    if (!signalled) {
        AreaLock lock(*area);
        CountWaiting(shared, -1, untimed);
    }
    return signalled ? WAIT_OBJECT_0 + index : WAIT_TIMEOUT;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}
