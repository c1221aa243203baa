// The simulated handheld of a Wine run: one named shared section, backed by a file in the
// Windows folder so that it outlives every program, seen by every program of the run. The
// stand-in libraries read and change it; the run's driver plays the hardware through it.
#pragma once

#include <windows.h>

namespace handheld {

constexpr DWORD kGpioLines = 8;
constexpr DWORD kLeds = 8;
constexpr DWORD kMaxTags = 32;
constexpr DWORD kMaxTagId = 128;
constexpr DWORD kVersionChars = 64;
constexpr DWORD kNumericParameters = 7;
constexpr DWORD kModulePowerLine = 1;
constexpr DWORD kNoButtonHeld = 0xFFFFFFFF;
constexpr DWORD kQueues = 16;
constexpr DWORD kQueueMessages = 8;
constexpr DWORD kQueueMessageBytes = 600;
constexpr DWORD kPowerRegistrations = 8;
constexpr DWORD kEventRecords = 64;
constexpr DWORD kDebugLines = 256;
constexpr DWORD kDebugLineChars = 160;

struct NumericParameter {
    DWORD number;
    DWORD size;     // bytes the module reports it with (1 or 4)
    DWORD value;
    DWORD factory;
    DWORD stored;   // a default stored by the program, taken on at every power-up
    DWORD has_stored;
};

struct FieldTag {
    DWORD length;
    WCHAR id[kMaxTagId + 1];
};

// A point-to-point message queue: a ring of messages; its event is set while one is queued.
struct Queue {
    DWORD in_use;
    DWORD id;  // names its event ("TagwrightMsgQueue<id>")
    DWORD max_messages;
    DWORD max_bytes;
    DWORD head, count;
    DWORD sizes[kQueueMessages];
    BYTE messages[kQueueMessages][kQueueMessageBytes];
};

// The data of a named event, kept with its name since desktop events have none.
struct NamedEventData {
    WCHAR name[64];
    DWORD data;
};
constexpr DWORD kNamedEvents = 32;

// "RfidBeginScan" and "RfidEndScan" as they were signalled, with their data.
struct EventRecord {
    WCHAR name[32];
    DWORD data;
    DWORD operation;
};

struct State {
    DWORD version;
    // Device support: pod register (a pod of revision 3.1), GPIO lines, LEDs, flash region.
    BYTE pod_register;
    DWORD gpio_level[kGpioLines];
    DWORD gpio_output[kGpioLines];
    DWORD led_status[kLeds];
    DWORD flash_has_region;
    DWORD flash_region;
    // The RFID module; a reader belongs to one power epoch.
    DWORD module_powered;
    DWORD power_on_tick;
    DWORD power_epoch;
    DWORD asleep;
    DWORD boot_ms;
    char firmware[kVersionChars + 1];
    char hardware[kVersionChars + 1];
    NumericParameter numeric[kNumericParameters];
    DWORD tag_count;
    FieldTag tags[kMaxTags];
    DWORD tag_read_failures;  // the next tag reads that fail
    // "COM3:": up at the last boot, and the process holding it.
    DWORD serial_driver_up;
    DWORD port_holder_pid;
    // The button register the keyboard driver holds while a button is down.
    volatile DWORD button_register;
    // GPS intermediate driver.
    DWORD gps_valid;  // GPS_VALID_LATITUDE / LONGITUDE
    double gps_latitude;
    double gps_longitude;
    DWORD gps_open;
    // Power manager.
    DWORD unattended_count;
    DWORD reset_requests;
    DWORD power_queue_ids[kPowerRegistrations];  // queues registered for transitions; 0 free
    DWORD next_queue_id;
    Queue queues[kQueues];
    NamedEventData event_data[kNamedEvents];
    // Records of the run.
    DWORD event_count;
    EventRecord events[kEventRecords];
    DWORD debug_count;
    WCHAR debug_lines[kDebugLines][kDebugLineChars];
};

// The state, mapped on first use; every access holds the section's lock.
State* Map();
void Lock();
void Unlock();

// A fresh handheld: pod, region 1, the module unpowered with its factory values, no tag,
// no GPS fix, no button held, the serial driver down until a boot reads its switch.
void Reset(State* s);

// Powers the module on or off after a change of its power line (under the lock).
void ApplyPowerLine(State* s);
// Powered, booted and answering for a reader made in `epoch` (awake or not).
bool ModuleReachable(const State* s, DWORD epoch);
NumericParameter* FindNumeric(State* s, DWORD number);

// Runs f(state) under the lock.
template <class F>
auto With(F&& f) {
    State* s = Map();
    Lock();
    struct Unlocker {
        ~Unlocker() { Unlock(); }
    } unlocker;
    return f(*s);
}

// The event that is set while queue `id` holds a message.
void QueueEventName(DWORD id, WCHAR* name, size_t chars);

}  // namespace handheld

namespace handheld {
// Writes one message into queue `id` (under the lock); false when it is full or gone.
bool PutMessage(State& s, DWORD id, const void* bytes, DWORD size);
}  // namespace handheld
