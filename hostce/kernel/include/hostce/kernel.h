// Host-side introspection of the kernel, for tests and tools (device code never calls this).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ce/base.h"
#include "ce/kernel.h"

namespace hostce::kernel {

// One SetThreadPriority or CeSetThreadPriority that succeeded, in call order.
struct PriorityChange {
    DWORD thread;      // the thread's id (GetCurrentThreadId of that thread)
    std::string call;  // "SetThreadPriority" or "CeSetThreadPriority"
    int value;         // the argument
};

// The thread's recorded CE priority (0..255, 251 when never changed).
int CePriorityOf(DWORD thread_id);
std::vector<PriorityChange> PriorityChanges();

// The thread id behind a thread handle, or 0.
DWORD ThreadIdOf(HANDLE thread);

// A device-wide event as it stands, without consuming it.
struct EventSnapshot {
    bool manual_reset;
    bool signalled;
    DWORD data;
    unsigned handles;  // open handles over all processes
    unsigned sets;     // times set since it was made: sets that met it already set are counted
                       // too, so a reader can tell how many signals a waiter may have merged
    unsigned takes;    // waits it has ended since it was made
    unsigned waiters;  // threads of any process inside a wait that includes it now; a set made
                       // while one waits is taken by a wait
    // Of those, the threads in a wait without time limit. (A thread waiting with a limit, such
    // as a scan trigger thread sampling a held button, may take a set meant for the next scan.)
    unsigned untimed_waiters;
};
std::optional<EventSnapshot> FindEvent(const std::u16string& name);

// The number of events and message queues alive on the device.
unsigned LiveObjectCount();

// Threads of this process blocked in EnterCriticalSection on `cs` now.
unsigned CriticalSectionWaiters(LPCRITICAL_SECTION cs);

}  // namespace hostce::kernel
