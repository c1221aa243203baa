// Critical sections: recursive process-local locks, visible to the thread sanitizer.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ce/kernel.h"

namespace {

// Every enter, try and leave goes through here, so using a section that is null or already deleted
// aborts with a message.
std::recursive_mutex& Lock(LPCRITICAL_SECTION cs) {
    if (!cs || !cs->hostImpl) {
        std::fprintf(stderr, "hostce: critical section used without InitializeCriticalSection\n");
        std::abort();
    }
    return *static_cast<std::recursive_mutex*>(cs->hostImpl);
}

}  // namespace

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    *lpCriticalSection = CRITICAL_SECTION{};
    // The mutex lives on the heap until DeleteCriticalSection frees it, so the two calls must be
    // paired.
    lpCriticalSection->hostImpl = new std::recursive_mutex;
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (!lpCriticalSection) return;
    delete static_cast<std::recursive_mutex*>(lpCriticalSection->hostImpl);
    // Makes a second delete harmless and lets Lock detect later use.
    lpCriticalSection->hostImpl = nullptr;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { Lock(lpCriticalSection).lock(); }
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { Lock(lpCriticalSection).unlock(); }
// The owning thread succeeds again here, and each success needs its own LeaveCriticalSection.
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    return Lock(lpCriticalSection).try_lock() ? TRUE : FALSE;
}
