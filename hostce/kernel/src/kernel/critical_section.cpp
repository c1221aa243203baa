// Critical sections: recursive process-local locks, visible to the thread sanitizer, with a
// count of the threads waiting to enter (for tests that wait on a blocked thread).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ce/kernel.h"
#include "hostce/kernel.h"

namespace {

struct Section {
    std::recursive_mutex mutex;
    std::atomic<unsigned> waiting{0};
};

Section& Of(LPCRITICAL_SECTION cs) {
    if (!cs || !cs->hostImpl) {
        std::fprintf(stderr, "hostce: critical section used without InitializeCriticalSection\n");
        std::abort();
    }
    return *static_cast<Section*>(cs->hostImpl);
}

}  // namespace

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    *lpCriticalSection = CRITICAL_SECTION{};
    lpCriticalSection->hostImpl = new Section;
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (!lpCriticalSection) return;
    delete static_cast<Section*>(lpCriticalSection->hostImpl);
    lpCriticalSection->hostImpl = nullptr;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    Section& s = Of(lpCriticalSection);
    if (s.mutex.try_lock()) return;
    ++s.waiting;
    s.mutex.lock();
    --s.waiting;
}
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { Of(lpCriticalSection).mutex.unlock(); }
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    return Of(lpCriticalSection).mutex.try_lock() ? TRUE : FALSE;
}

namespace hostce::kernel {

unsigned CriticalSectionWaiters(LPCRITICAL_SECTION cs) { return Of(cs).waiting.load(); }

}  // namespace hostce::kernel
