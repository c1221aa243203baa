// DisableThreadLibraryCalls: the host's loader sends no thread notifications; the request is
// recorded for tests.
#include <mutex>

#include "ce/kernel.h"
#include "hostce/device_dir.h"
#include "hostce/process.h"

namespace {

struct Requests {
    std::mutex mutex;
    std::vector<HMODULE> modules;
};

Requests& R() {
    // Runs once, on first use, and registers the reset with it. The object is never freed, so the
    // pointer held by the reset callback stays valid.
    static auto* requests = [] {
        auto* r = new Requests;
        hostce::RegisterHostReset("thread library calls", [r] {
            std::lock_guard<std::mutex> lock(r->mutex);
            r->modules.clear();
        });
        return r;
    }();
    return *requests;
}

}  // namespace

BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
    if (!hLibModule) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(R().mutex);
    // A module that asks twice is recorded twice.
    R().modules.push_back(hLibModule);
    return TRUE;
}

namespace hostce {

std::vector<HMODULE> ThreadCallsDisabledModules() {
    std::lock_guard<std::mutex> lock(R().mutex);
    // The copy is made before the lock is released, so callers hold no reference into the shared
    // list.
    return R().modules;
}

}  // namespace hostce
