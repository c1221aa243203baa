// Events: device-wide (named or nameless), auto-reset or manual-reset, with event data.
#include "ce/kernel.h"
#include "kernel/calls.h"
#include "kernel/objects.h"

using namespace hostce::kernel;

namespace {

// Runs `change` on the event under the area lock, then wakes the waiters.
template <class Change>
BOOL ModifyEvent(HANDLE hEvent, Change&& change) {
    auto ref = LookupShared(hEvent, Kind::Event);
    if (!ref) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        AreaLock lock(*ref->area);
        change(ref->Object().event);
    }
    ref->area->Notify();
    return TRUE;
}

}  // namespace

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    if (InjectedFailure("CreateEventW", ERROR_NOT_ENOUGH_MEMORY)) return NULL;
    bool existed = false;
    DWORD error = 0;
    // An existing event keeps its own kind and state: the creation flags apply to a new one.
    auto ref = CreateOrOpen(
        Kind::Event, lpName, false,
        [&](Layout&, ObjectSlot& o) -> DWORD {
            o.event.manual_reset = bManualReset ? 1 : 0;
            o.event.signalled = bInitialState ? 1 : 0;
            return 0;
        },
        &existed, &error);
    if (!ref) {
        SetLastError(error);
        return NULL;
    }
    HANDLE h = HandleFor(std::move(ref));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL WINAPI EventModify(HANDLE hEvent, DWORD func) {
    if (InjectedFailure("EventModify", ERROR_INVALID_HANDLE)) return FALSE;
    if (func != EVENT_SET && func != EVENT_RESET && func != EVENT_PULSE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ModifyEvent(hEvent, [func](EventState& e) {
        switch (func) {
        case EVENT_SET:
            e.signalled = 1;
            ++e.sets;
            break;
        case EVENT_RESET: e.signalled = 0; break;
        case EVENT_PULSE:
            e.signalled = 0;
            ++e.pulse_generation;
            e.pulse_tokens = e.manual_reset ? 0 : 1;
            break;
        }
    });
}

// As on the device, these are EventModify under other names (and share its injected faults).
BOOL WINAPI SetEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_SET); }
BOOL WINAPI ResetEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_RESET); }
BOOL WINAPI PulseEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_PULSE); }

BOOL WINAPI SetEventData(HANDLE hEvent, DWORD dwData) {
    if (InjectedFailure("SetEventData", ERROR_INVALID_HANDLE)) return FALSE;
    return ModifyEvent(hEvent, [dwData](EventState& e) { e.data = dwData; });
}

DWORD WINAPI GetEventData(HANDLE hEvent) {
    auto ref = LookupShared(hEvent, Kind::Event);
    if (!ref) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    AreaLock lock(*ref->area);
    return ref->Object().event.data;
}
