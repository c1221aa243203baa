// The power manager's interface: power notifications through a message queue, the power
// policy notifications, and system power state requests.
//
// Contract:
//  - RequestPowerNotifications(queue, flags) registers a message queue (a handle from
//    CreateMsgQueue, normally its read end) for the kinds of notification in flags (PBT_...,
//    or POWER_NOTIFY_ALL); it returns a notification handle, or NULL with ERROR_INVALID_HANDLE
//    for a handle that is not a queue. Each notification arrives as one POWER_BROADCAST
//    message: Message (PBT_TRANSITION for a transition), Flags (POWER_STATE_ bits of the new
//    state), Length (bytes of the state name, terminator included), then the name. A message
//    that does not fit the queue (full, or larger than its cbMaxMessage) is lost.
//  - StopPowerNotifications(notification handle) ends the registration and closes the handle;
//    the registration also ends when its queue is destroyed.
//  - PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE/FALSE) takes/gives back one hold of the
//    unattended mode; every call is recorded. SetSystemPowerState is recorded; a request with
//    POWER_STATE_RESET then goes to the process's reset procedure (hostce/power_manager.h),
//    which on the simulated handheld ends every program and boots it, so that the call never
//    returns; without one it returns ERROR_SUCCESS. The host's power manager also delivers
//    transitions and reads the records.
#pragma once

#include <windows.h>

// Notification kinds.
#define PBT_TRANSITION 0x00000001
#define PBT_RESUME 0x00000002
#define PBT_POWERSTATUSCHANGE 0x00000004
#define PBT_POWERINFOCHANGE 0x00000008
#define POWER_NOTIFY_ALL 0xFFFFFFFF

// System power state bits.
#define POWER_STATE_ON 0x00010000
#define POWER_STATE_OFF 0x00020000
#define POWER_STATE_CRITICAL 0x00040000
#define POWER_STATE_BOOT 0x00080000
#define POWER_STATE_IDLE 0x00100000
#define POWER_STATE_SUSPEND 0x00200000
#define POWER_STATE_UNATTENDED 0x00400000
#define POWER_STATE_RESET 0x00800000
#define POWER_STATE_USERIDLE 0x01000000
#define POWER_STATE_BACKLIGHTON 0x02000000
#define POWER_STATE_PASSWORD 0x10000000

// SetSystemPowerState options.
#define POWER_NAME 0x00000001
#define POWER_FORCE 0x00001000

// PowerPolicyNotify messages.
#define PPN_REEVALUATESTATE 1
#define PPN_POWERCHANGE 2
#define PPN_UNATTENDEDMODE 3
#define PPN_SUSPENDKEYPRESSED 4
#define PPN_POWERBUTTONPRESSED 5
#define PPN_SUSPENDKEYRELEASED 6
#define PPN_APPBUTTONPRESSED 7

typedef struct POWER_BROADCAST {
    DWORD Message;
    DWORD Flags;
    DWORD Length;
    WCHAR SystemPowerState[1];
} POWER_BROADCAST, *PPOWER_BROADCAST;

EXTERN_C HANDLE WINAPI RequestPowerNotifications(HANDLE hMsgQ, DWORD Flags);
EXTERN_C DWORD WINAPI StopPowerNotifications(HANDLE h);
EXTERN_C BOOL WINAPI PowerPolicyNotify(DWORD dwMessage, DWORD dwData);
EXTERN_C DWORD WINAPI SetSystemPowerState(LPCWSTR psState, DWORD StateFlags, DWORD Options);
