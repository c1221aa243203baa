// WaitForSingleObject / WaitForMultipleObjects over events, queue ends, threads and processes.
#include <vector>

#include "ce/kernel.h"
#include "kernel/objects.h"

using namespace hostce::kernel;

namespace {

void MarkUntimedWaits(const std::vector<SharedRef*>& refs, bool begin) {
    for (SharedRef* ref : refs) {
        AreaLock lock(*ref->area);
        if (begin) AddUntimedWaiter(ref->area->layout(), ref->slot);
        else RemoveUntimedWaiter(ref->area->layout(), ref->slot);
    }
}

}  // namespace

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
    // A wait without time limit is known device-wide from before its first check, so that a
    // set made once it is seen is one the wait takes.
    std::vector<SharedRef*> untimed;
    if (dwMilliseconds == INFINITE)
        for (const auto& object : objects)
            if (auto* ref = dynamic_cast<SharedRef*>(object.get())) untimed.push_back(ref);
    MarkUntimedWaits(untimed, true);
    std::vector<WaitMark> marks(nCount);
    bool began = false;
    DWORD index = 0;
    bool signalled = area->WaitUntil(dwMilliseconds, [&] {
        if (!began) {
            for (DWORD i = 0; i < nCount; ++i) objects[i]->Begin(marks[i]);
            began = true;
        }
        // The lowest signalled index wins, and only that object is consumed.
        for (DWORD i = 0; i < nCount; ++i) {
            if (objects[i]->Ready(marks[i])) {
                objects[i]->Consume(marks[i]);
                index = i;
                return true;
            }
        }
        return false;
    });
    MarkUntimedWaits(untimed, false);
    return signalled ? WAIT_OBJECT_0 + index : WAIT_TIMEOUT;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}
