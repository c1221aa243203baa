// The reader library: this process's devices, readers, records and tag lists, over the
// module in the handheld's section. The serial link's timing is not modelled.
#include <cstring>
#include <map>
#include <string>

#include <windows.h>
#include "handheld_state.h"
#include <skyetek.h>

using handheld::State;

namespace {

// Until SetSerialOptions accepts the settings, serial_ok is false and creating or waking a reader
// times out.
struct Device {
    bool serial_ok = false;
};
// The epoch is the module's power epoch when the reader was made. After a power change the handle
// is still known here, but calls that need the module return SKYETEK_TIMEOUT.
struct Reader {
    SKYETEK_DEVICE device;
    DWORD epoch;
};

// The library's lock over this process's objects.
struct Guard {
    explicit Guard(SRWLOCK* lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
    ~Guard() { ReleaseSRWLockExclusive(lock_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    SRWLOCK* lock_;
};

// The mutex guards both maps and is taken before the section's lock, which With takes inside it.
// Keep that order: the reverse could deadlock two threads.
struct Library {
    SRWLOCK mutex = SRWLOCK_INIT;
    std::map<SKYETEK_DEVICE, Device> devices;
    std::map<SKYETEK_READER, Reader> readers;
    ULONG_PTR next_handle = 0x10000;  // never reused within a process
};

// Never deleted, so that calls made while the process shuts down still find the lock and the maps.
Library& Lib() {
    static Library* lib = new Library;
    return *lib;
}

ULONG_PTR NewHandle(Library& lib) {
    ULONG_PTR handle = lib.next_handle;
    lib.next_handle += 0x10;
    return handle;
}

bool ProcessLives(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so the exit
    // code has to be checked too.
    bool lives = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return lives;
}

// "COM3:" exists only while its driver is up; one open holds it until its device is freed or
// its process ends.
bool TakePort(Library& lib) {
    DWORD self = GetCurrentProcessId();
    DWORD holder = handheld::With([](State& s) { return s.port_holder_pid; });
    // A pid left behind by a program that ended without freeing its device does not block the
    // port.
    bool held = holder && holder != self && ProcessLives(holder);
    return handheld::With([&](State& s) {
        // This process's own pid blocks only while it still has a device here; with none, the pid
        // is a leftover and the port can be taken again.
        if (!s.serial_driver_up || held || (s.port_holder_pid == self && !lib.devices.empty())) return false;
        s.port_holder_pid = self;
        return true;
    });
}

Reader* FindReader(Library& lib, SKYETEK_READER reader) {
    auto it = lib.readers.find(reader);
    return it == lib.readers.end() ? nullptr : &it->second;
}

SKYETEK_DATA* NewRecord(const BYTE* bytes, DWORD size) {
    auto* data = new SKYETEK_DATA;
    // An empty record still gets one byte, so bytes is never null, and the parentheses zero the
    // buffer for callers that pass no contents.
    data->bytes = new BYTE[size ? size : 1]();
    data->size = size;
    if (bytes && size) std::memcpy(data->bytes, bytes, size);
    return data;
}

SKYETEK_STATUS ReadParameter(State& s, DWORD number, std::string* bytes) {
    if (number == SKYETEK_PARAM_FIRMWARE || number == SKYETEK_PARAM_HARDWARE) {
        *bytes = number == SKYETEK_PARAM_FIRMWARE ? s.firmware : s.hardware;
        return SKYETEK_SUCCESS;
    }
    handheld::NumericParameter* p = handheld::FindNumeric(&s, number);
    if (!p) return SKYETEK_NOT_SUPPORTED;
    bytes->assign(p->size, '\0');
    // Most significant byte first, as WriteParameter reads it back: 500000 (0x7A120) in 4 bytes
    // becomes 00 07 A1 20.
    for (DWORD i = 0; i < p->size; ++i) (*bytes)[p->size - 1 - i] = char(BYTE(p->value >> (8 * i)));
    return SKYETEK_SUCCESS;
}

SKYETEK_STATUS WriteParameter(State& s, DWORD number, const SKYETEK_DATA& data, bool store) {
    handheld::NumericParameter* p = handheld::FindNumeric(&s, number);
    if (!p || (store && number == SKYETEK_PARAM_SLEEP)) return SKYETEK_NOT_SUPPORTED;
    // The size must match exactly, which also keeps the loop below within the 4 bytes a DWORD
    // holds.
    if (data.size != p->size || !data.bytes) return SKYETEK_INVALID_ARGUMENT;
    DWORD value = 0;
    for (DWORD i = 0; i < data.size; ++i) value = (value << 8) | data.bytes[i];
    if (number == SKYETEK_PARAM_SLEEP) {
        if (value > 1) return SKYETEK_INVALID_ARGUMENT;
        // Writing 1 puts the module to sleep, after which reads, writes and tag reads time out
        // until WakeReader or a power change. Writing 0 is accepted and changes nothing. The
        // parameter's own value is left alone in both cases.
        if (value == 1) s.asleep = 1;
        return SKYETEK_SUCCESS;
    }
    // Both limits are allowed: 50 and 220 pass, 49 and 221 do not.
    if (number == SKYETEK_PARAM_POWER_LEVEL && (value < 50 || value > 220)) return SKYETEK_INVALID_ARGUMENT;
    if (store) {
        p->stored = value;
        p->has_stored = 1;
    }
    // A stored default also takes effect at once. A value set without storing lasts only until the
    // next power-up, when ApplyPowerLine goes back to the stored or factory value.
    p->value = value;
    return SKYETEK_SUCCESS;
}

// Shared by the plain and the default setter, which differ only in store. The checks run in a
// fixed order: an unknown handle is reported before a null value, and an unreachable or sleeping
// module times out before the parameter number is looked at.
SKYETEK_STATUS SetParameter(SKYETEK_READER reader, DWORD number, SKYETEK_DATA* value, bool store) {
    auto& lib = Lib();
    Guard lock(&lib.mutex);
    Reader* r = FindReader(lib, reader);
    if (!r) return SKYETEK_INVALID_HANDLE;
    if (!value) return SKYETEK_INVALID_ARGUMENT;
    return handheld::With([&](State& s) -> SKYETEK_STATUS {
        if (!handheld::ModuleReachable(&s, r->epoch) || s.asleep) return SKYETEK_TIMEOUT;
        return WriteParameter(s, number, *value, store);
    });
}

}  // namespace

extern "C" {

SKYETEK_STATUS CE_SkyeTek_CreateDevice(LPCWSTR address, SKYETEK_DEVICE* device) {
    auto& lib = Lib();
    Guard lock(&lib.mutex);
    if (device) *device = nullptr;
    if (!device || !address) return SKYETEK_INVALID_ARGUMENT;
    // TakePort comes last because it records this process as the holder; a check failing after it
    // would leave the port taken without a device. The name is compared without regard to case.
    if (_wcsicmp(address, L"COM3:") != 0 || !TakePort(lib)) return SKYETEK_PORT_ERROR;
    auto handle = reinterpret_cast<SKYETEK_DEVICE>(NewHandle(lib));
    lib.devices[handle] = Device{};
    *device = handle;
    return SKYETEK_SUCCESS;
}

SKYETEK_STATUS CE_SkyeTek_SetSerialOptions(SKYETEK_DEVICE device, const SKYETEK_SERIAL_SETTINGS* settings) {
    auto& lib = Lib();
    Guard lock(&lib.mutex);
    auto it = lib.devices.find(device);
    if (it == lib.devices.end()) return SKYETEK_INVALID_HANDLE;
    if (!settings) return SKYETEK_INVALID_ARGUMENT;
    // The module's UART runs at 38400 baud, 8N1 only.
    it->second.serial_ok = settings->baudRate == 38400 && settings->dataBits == 8 &&
                           settings->stopBits == SKYETEK_ONE_STOP_BIT && settings->parity == SKYETEK_NO_PARITY;
    // The outcome is kept either way, so refused settings also undo ones accepted earlier.
    return it->second.serial_ok ? SKYETEK_SUCCESS : SKYETEK_INVALID_ARGUMENT;
}

SKYETEK_STATUS CE_SkyeTek_CreateReader(SKYETEK_DEVICE device, SKYETEK_READER* reader) {
    auto& lib = Lib();
    Guard lock(&lib.mutex);
    if (reader) *reader = nullptr;
    auto it = lib.devices.find(device);
    if (it == lib.devices.end()) return SKYETEK_INVALID_HANDLE;
    if (!reader) return SKYETEK_INVALID_ARGUMENT;
    if (!it->second.serial_ok) return SKYETEK_TIMEOUT;
    DWORD epoch = 0;
    // The epoch is read and tested under one hold of the lock, so the reader cannot be tied to a
    // different power cycle from the one found reachable. A sleeping module still passes, since
    // ModuleReachable ignores sleep.
    bool reachable = handheld::With([&](State& s) {
        epoch = s.power_epoch;
        return handheld::ModuleReachable(&s, epoch);
    });
    if (!reachable) return SKYETEK_TIMEOUT;
    auto handle = reinterpret_cast<SKYETEK_READER>(NewHandle(lib));
    lib.readers[handle] = Reader{device, epoch};
    *reader = handle;
    return SKYETEK_SUCCESS;
}

// Waking replaces the reader handle, as the library is allowed to.
SKYETEK_STATUS CE_SkyeTek_WakeReader(SKYETEK_DEVICE device, SKYETEK_READER* reader) {
    auto& lib = Lib();
    Guard lock(&lib.mutex);
    auto dev = lib.devices.find(device);
    if (dev == lib.devices.end()) return SKYETEK_INVALID_HANDLE;
    if (!reader) return SKYETEK_INVALID_ARGUMENT;
    Reader* r = FindReader(lib, *reader);
    // A reader can be woken only through the device it was created on.
    if (!r || r->device != device) return SKYETEK_INVALID_HANDLE;
    if (!dev->second.serial_ok) return SKYETEK_TIMEOUT;
    bool woke = handheld::With([&](State& s) {
        if (!handheld::ModuleReachable(&s, r->epoch)) return false;
        s.asleep = 0;
        return true;
    });
    if (!woke) return SKYETEK_TIMEOUT;
    // Copied first, because r points into the map entry that the erase destroys. The epoch moves
    // along unchanged, so waking never revives a reader from an earlier power cycle.
    Reader moved = *r;
    lib.readers.erase(*reader);
    auto handle = reinterpret_cast<SKYETEK_READER>(NewHandle(lib));
    lib.readers[handle] = moved;
    *reader = handle;
    return SKYETEK_SUCCESS;
}

// The record starts zeroed and is released with CE_SkyeTek_FreeData. Sizes above 65536 give null.
SKYETEK_DATA* CE_SkyeTek_AllocateData(DWORD size) { return size > 65536 ? nullptr : NewRecord(nullptr, size); }

SKYETEK_STATUS CE_SkyeTek_GetSystemParameter(SKYETEK_READER reader, DWORD number, SKYETEK_DATA** value) {
    auto& lib = Lib();
    Guard lock(&lib.mutex);
    if (value) *value = nullptr;
    Reader* r = FindReader(lib, reader);
    if (!r) return SKYETEK_INVALID_HANDLE;
    if (!value) return SKYETEK_INVALID_ARGUMENT;
    std::string bytes;
    // The bytes go into a local string, so the record is allocated only after the section's lock
    // is released.
    SKYETEK_STATUS status = handheld::With([&](State& s) -> SKYETEK_STATUS {
        if (!handheld::ModuleReachable(&s, r->epoch) || s.asleep) return SKYETEK_TIMEOUT;
        return ReadParameter(s, number, &bytes);
    });
    if (status != SKYETEK_SUCCESS) return status;
    *value = NewRecord(reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()));
    return SKYETEK_SUCCESS;
}

SKYETEK_STATUS CE_SkyeTek_SetSystemParameter(SKYETEK_READER reader, DWORD number, SKYETEK_DATA* value) {
    return SetParameter(reader, number, value, false);
}

SKYETEK_STATUS CE_SkyeTek_SetDefaultSystemParameter(SKYETEK_READER reader, DWORD number, SKYETEK_DATA* value) {
    return SetParameter(reader, number, value, true);
}

// Ends at the first zero byte or at the record's size, whichever comes first, and widens each byte
// to one WCHAR. The result is the caller's to release with CE_SkyeTek_FreeString.
LPWSTR CE_SkyeTek_GetStringFromData(SKYETEK_DATA* data) {
    if (!data || !data->bytes) return nullptr;
    DWORD length = 0;
    while (length < data->size && data->bytes[length]) ++length;
    auto* text = new WCHAR[length + 1];
    for (DWORD i = 0; i < length; ++i) text[i] = WCHAR(data->bytes[i]);
    text[length] = 0;
    return text;
}

SKYETEK_STATUS CE_SkyeTek_GetTags(SKYETEK_READER reader, DWORD tagType, SKYETEK_TAG*** tags, USHORT* count) {
    (void)tagType;
    auto& lib = Lib();
    Guard lock(&lib.mutex);
    if (tags) *tags = nullptr;
    if (count) *count = 0;
    Reader* r = FindReader(lib, reader);
    if (!r) return SKYETEK_INVALID_HANDLE;
    if (!tags || !count) return SKYETEK_INVALID_ARGUMENT;
    // A local copy, so that the list is built without holding up the other programs that need the
    // section.
    handheld::FieldTag seen[handheld::kMaxTags];
    DWORD seen_count = 0;
    SKYETEK_STATUS status = handheld::With([&](State& s) -> SKYETEK_STATUS {
        if (!handheld::ModuleReachable(&s, r->epoch) || s.asleep) return SKYETEK_TIMEOUT;
        // Each failing read uses up one: with 2 set, the next two calls fail and the third
        // succeeds. Calls that time out do not count.
        if (s.tag_read_failures) {
            s.tag_read_failures--;
            return SKYETEK_FAILURE;
        }
        for (DWORD i = 0; i < s.tag_count; ++i) seen[seen_count++] = s.tags[i];
        return SKYETEK_SUCCESS;
    });
    // An empty field is a success with a null list and count 0, which CE_SkyeTek_FreeTags accepts.
    if (status != SKYETEK_SUCCESS || seen_count == 0) return status;
    auto** list = new SKYETEK_TAG*[seen_count]();
    for (DWORD i = 0; i < seen_count; ++i) {
        // Zeroed, since the copy below brings only the id's characters and no terminator.
        auto* tag = new SKYETEK_TAG{};
        tag->type = 1;
        tag->antenna = 1;
        tag->readCount = 1;
        tag->idLength = WORD(seen[i].length);
        std::memcpy(tag->id, seen[i].id, seen[i].length * sizeof(WCHAR));
        list[i] = tag;
    }
    *tags = list;
    *count = USHORT(seen_count);
    return SKYETEK_SUCCESS;
}

// The count must be the one GetTags returned, as it alone tells how many tags to delete.
void CE_SkyeTek_FreeTags(SKYETEK_READER reader, SKYETEK_TAG** tags, USHORT count) {
    (void)reader;
    if (!tags) return;
    for (USHORT i = 0; i < count; ++i) delete tags[i];
    delete[] tags;
}

void CE_SkyeTek_FreeData(SKYETEK_DATA* data) {
    if (!data) return;
    delete[] data->bytes;
    delete data;
}

void CE_SkyeTek_FreeString(LPWSTR text) { delete[] text; }

// The device and its hold on the port remain; an unknown handle is ignored.
void CE_SkyeTek_FreeReader(SKYETEK_READER reader) {
    auto& lib = Lib();
    Guard lock(&lib.mutex);
    lib.readers.erase(reader);
}

void CE_SkyeTek_FreeDevice(SKYETEK_DEVICE device) {
    auto& lib = Lib();
    Guard lock(&lib.mutex);
    if (!lib.devices.erase(device)) return;
    // The device's readers go with it, so their handles are answered with SKYETEK_INVALID_HANDLE
    // from here on.
    for (auto it = lib.readers.begin(); it != lib.readers.end();)
        it = it->second.device == device ? lib.readers.erase(it) : std::next(it);
    if (lib.devices.empty())
        handheld::With([](State& s) {
            // Gives up the port only if this process is the recorded holder, so another program's
            // claim is left standing.
            if (s.port_holder_pid == GetCurrentProcessId()) s.port_holder_pid = 0;
            return 0;
        });
}

}  // extern "C"
