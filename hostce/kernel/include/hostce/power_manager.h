// The host's power manager: delivers power notifications to the queues that device programs
// registered, and reads the power calls they made. Device-wide: a tool in another process
// (the emulator) reaches the queues of the programs running on the same device.
// Host-only: device code never calls this.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ce/base.h"

namespace hostce::power {

// Writes a PBT_TRANSITION POWER_BROADCAST with `flags` and `state_name` to every queue
// registered for transitions; the number of queues that took it (a full queue loses it).
unsigned DeliverTransition(DWORD flags, std::u16string_view state_name);

// Writes `size` bytes as one message to every registered queue, whatever they hold (for
// malformed messages); the number of queues that took it.
unsigned DeliverRaw(const void* bytes, size_t size);

// Registrations in force on the device.
unsigned RegisteredQueueCount();

// A registered queue as it stands: messages not yet read, and threads of any process inside a
// wait on it (WaitForMultipleObjects, or a blocked ReadMsgQueue). A queue that is empty and
// waited on again has been read, and its reader is done with what it read.
struct RegisteredQueue {
    unsigned messages;
    unsigned waiters;
};
std::vector<RegisteredQueue> RegisteredQueues();
// Successful RequestPowerNotifications calls of this process since it started (never reset):
// a test compares it before and after to see that a program has registered again.
unsigned RegistrationsMade();

struct PolicyCall {
    int pid;
    DWORD message;
    DWORD data;
};
struct SystemPowerRequest {
    int pid;
    std::u16string state;  // the first 31 characters of the name
    DWORD state_flags;
    DWORD options;
};

// Holds of the unattended mode: PPN_UNATTENDEDMODE TRUE calls minus FALSE calls (never below 0).
int UnattendedModeCount();
// The latest calls, oldest first (the device keeps the last 64 of each).
std::vector<PolicyCall> PolicyCalls();
std::vector<SystemPowerRequest> SystemPowerRequests();

// What a reset request (SetSystemPowerState with POWER_STATE_RESET) does in this process, after
// it is recorded: the simulated handheld sets one that resets the device and ends the process
// (device/boot.h); a test may set one that records or throws. Should it return, so does the
// call. An empty function (the default) leaves the request recorded only. Per process; cleared
// by ResetHostState.
using ResetProcedure = std::function<void()>;
void SetResetProcedure(ResetProcedure procedure);

// Gives back every hold of the unattended mode, as a boot of the device does.
void ClearUnattendedMode();

}  // namespace hostce::power
