// The reader library on the host: this process's devices, readers, records and tag lists,
// talking over the modelled serial link to the device-wide simulated module.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <map>
#include <mutex>

#include <unistd.h>

#include "call_record.h"
#include "device/rfid.h"
#include "hardware.h"
#include "hostce/clock.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/process_identity.h"
#include "hostce/utf.h"
#include <skyetek.h>

namespace device::rfid {
namespace {

// The limit applies to SkyeTek_AllocateData, which returns null above it; records built from a
// parameter answer do not pass that check.
constexpr DWORD kMaxRecordSize = 65536;
// Stays in upper case, because SkyeTek_CreateDevice upper-cases the caller's name before
// comparing.
const char16_t kPort[] = u"COM3:";

// serial_ok starts false, so creating or waking a reader times out until SkyeTek_SetSerialOptions
// has accepted the settings.
struct DeviceObject {
    bool serial_ok = false;
};

// The epoch is the module's power epoch when the reader was created. Later calls hand it to
// hw::ModuleReachable, and a wake carries it over unchanged to the replacement reader.
struct ReaderObject {
    uintptr_t device;
    uint32_t epoch;
};

// The count is the number of entries allocated. Freeing goes by it, not by the count the caller
// passes back.
struct TagList {
    std::string name;
    USHORT count;
};

// A positive times counts down with each use, zero means used up, and a negative value never runs
// out.
struct Pending {
    Misreply kind;
    int times;
};

// Bytes that take the place of the module's own answer, with no check against the parameter's
// size; times works as in Pending.
struct ParameterAnswer {
    std::vector<uint8_t> bytes;
    int times;
};

// What one call sent and received on the link, charged after the locks are left.
struct Exchange {
    // Stays false when a call is refused before it reaches the link, and Charge then costs
    // nothing.
    bool used = false;
    bool answered = false;
    uint32_t request = 0;  // payload bytes
    uint32_t reply = 0;    // payload bytes after the status byte
};

// Everything but the lock, so that a reset can assign a fresh one.
struct LibraryState {
    std::map<uintptr_t, DeviceObject> devices;
    std::map<uintptr_t, ReaderObject> readers;
    // Entries stay after their object is freed, so a call made with a stale handle is still
    // recorded under its old name.
    std::map<uintptr_t, std::string> handle_names;  // every handle handed out since the reset
    // This map and the next two own what their keys point to. A free call looks the pointer up
    // here first, so an unknown pointer is counted and not deleted.
    std::map<SKYETEK_DATA*, std::string> records;
    std::map<WCHAR*, std::string> texts;
    std::map<SKYETEK_TAG**, TagList> lists;
    int devices_made = 0, readers_made = 0, records_made = 0, texts_made = 0, lists_made = 0;
    // Counts frees of unknown objects, tag lists freed with the wrong count, and readers still
    // open when their device is freed.
    int misuses = 0;
    bool link = true;
    int64_t link_owed = 0;  // link time not yet waited for, in 1/192 ms (see Charge)
    LinkStats stats;
    bool wake_replaces = true;
    // One entry per call name, so a new injection replaces the earlier one whatever its kind. The
    // transparent comparator lets TakeMisreply search by string_view without building a string.
    std::map<std::string, Pending, std::less<>> misreplies;
    std::map<uint32_t, ParameterAnswer> parameter_answers;
};

// The mutex and the handle counter sit outside LibraryState, so assigning a fresh state leaves
// both alone.
struct Library : LibraryState {
    std::mutex mutex;
    // Because a reset does not rewind this, a handle kept from before the reset cannot match an
    // object made after it.
    uintptr_t next_handle = 0x10000;  // handles are never reused within a process
};

// The bytes may be null, as after a kNoBuffer misreply; delete[] accepts that.
void FreeRecord(SKYETEK_DATA* data) {
    delete[] data->bytes;
    delete data;
}

// Entries may be null, as the first is after a kNoFirstTag misreply, and deleting null does
// nothing.
void FreeList(SKYETEK_TAG** list, USHORT count) {
    for (USHORT i = 0; i < count; ++i) delete list[i];
    delete[] list;
}

// Frees what the maps own before the maps are dropped, since they hold raw pointers. Records,
// texts and lists still held by callers dangle afterwards. The port holder is left as it is;
// TakePort lets this process take the port again once it has no devices.
void ResetLibrary(Library& lib) {
    std::lock_guard<std::mutex> lock(lib.mutex);
    for (auto& [data, name] : lib.records) FreeRecord(data);
    for (auto& [text, name] : lib.texts) delete[] text;
    for (auto& [list, info] : lib.lists) FreeList(list, info.count);
    // Assigns just the base part; the mutex locked above must not be replaced while it is held.
    static_cast<LibraryState&>(lib) = LibraryState{};
}

Library& Lib() {
    // Built on first use and never deleted, so it stays usable while static objects are being
    // destroyed at exit. The reset handler calls Lib() again, so it must not run before this
    // initialiser has returned.
    static Library* lib = [] {
        auto* l = new Library;
        hostce::RegisterHostReset("skyetek-library", [] { ResetLibrary(Lib()); });
        return l;
    }();
    return *lib;
}

// Gives "0" for null and "?" for a value not handed out since the last reset.
std::string HandleName(Library& lib, const void* handle) {
    if (!handle) return "0";
    auto it = lib.handle_names.find(uintptr_t(handle));
    return it == lib.handle_names.end() ? "?" : it->second;
}

// Looks the object up by address alone and never dereferences it, so a freed or foreign pointer
// yields "?". The search is linear, over the records, texts or lists now alive.
template <class Map>
std::string ObjectName(const Map& map, const void* object) {
    if (!object) return "0";
    for (const auto& [key, value] : map)
        if (static_cast<const void*>(key) == object) {
            // The choice has to be made at compile time: a TagList does not convert to a string,
            // so both returns could not compile for one map type.
            if constexpr (std::is_same_v<typename Map::mapped_type, TagList>) return value.name;
            else return value;
        }
    return "?";
}

// A record without a buffer keeps its size, so the length is forced to zero here to avoid reading
// through null.
std::string RecordBytes(const SKYETEK_DATA* data) {
    if (!data) return "0";
    return HexBytes(data->bytes, data->bytes ? data->size : 0);
}

// "COM3:" exists only while its driver is up, and one open holds it until its device is freed
// or its process ends. A process whose library was reset holds no device any more.
bool TakePort(Library& lib) {
    // The pid is checked together with the process start time, so a new process that happens to
    // get a dead holder's pid does not keep the port busy. The same pid may take the port again
    // only when it has no devices left, which is the case after a reset.
    int self = int(getpid());
    return hw::State().With([&](hw::Hardware& hw) {
        if (!hw.serial_driver_up) return false;
        bool held = hw.port_holder_pid && hostce::ProcessLives(hw.port_holder_pid, hw.port_holder_start);
        if (held && (hw.port_holder_pid != self || !lib.devices.empty())) return false;
        hw.port_holder_pid = self;
        hw.port_holder_start = hostce::ProcessStartTime(self).value_or(0);
        return true;
    });
}

// Callers erase their device before this, or have not yet added one; with a device still in the
// map the port stays held. The pid check keeps this process from clearing another one's hold.
void ReleasePortIfUnused(Library& lib) {
    if (!lib.devices.empty()) return;
    hw::State().With([](hw::Hardware& hw) {
        if (hw.port_holder_pid == int(getpid())) hw.port_holder_pid = 0;
    });
}

// Handles start at 0x10000 and step by 0x10, while names count from 1 per kind: a device and then
// a reader get 0x10000 as "dev1" and 0x10010 as "rdr1". The caller adds the object to its own map.
uintptr_t NewHandle(Library& lib, const char* kind, int& made) {
    uintptr_t handle = lib.next_handle;
    lib.next_handle += 0x10;
    lib.handle_names[handle] = kind + std::to_string(++made);
    return handle;
}

// Registers the record so that SkyeTek_FreeData and a reset can find it. Without source bytes the
// buffer is left zeroed.
SKYETEK_DATA* NewRecord(Library& lib, const uint8_t* bytes, DWORD size) {
    // A record of size 0 still gets one byte, so a null buffer does not arise from an empty
    // record.
    auto* data = new SKYETEK_DATA{new BYTE[size ? size : 1](), size};
    if (bytes && size) std::memcpy(data->bytes, bytes, size);
    lib.records[data] = "data" + std::to_string(++lib.records_made);
    return data;
}

// Consumes one failure of a device-wide fault armed for `call` (and `parameter`), if any.
bool DeviceFaulted(const char* call, std::optional<uint32_t> parameter, uint32_t* error) {
    // The first matching slot wins, and the search and the countdown happen in one With() so that
    // two processes cannot both spend the same last failure.
    return hw::State().With([&](hw::Hardware& hw) {
        for (auto& f : hw.faults) {
            // An empty optional differs from any number, so a slot armed for one parameter does
            // not match a call that passes none. Free slots have an empty name and match no call.
            if (std::strcmp(f.call, call) != 0 || (!f.any_parameter && parameter != f.parameter)) continue;
            *error = f.status;
            // Clearing the slot at its last failure makes it free for InjectModuleFault: with
            // remaining 2, the first hit leaves 1 and the second empties the slot.
            if (f.remaining != hostce::kFailAlways && --f.remaining <= 0) f = hw::ModuleFaultSlot{};
            return true;
        }
        return false;
    });
}

// The status an injected fault, of this process or of the device, makes `call` return.
bool Faulted(const char* call, SKYETEK_STATUS* status, std::optional<uint32_t> parameter = std::nullopt) {
    // The process's own fault is asked first, and when it fires the device-wide one is not
    // consumed. An error of 0 means no particular status was given and becomes SKYETEK_FAILURE.
    uint32_t error = 0;
    if (!hostce::ShouldFail(call, &error) && !DeviceFaulted(call, parameter, &error)) return false;
    *status = error ? SKYETEK_STATUS(error) : SKYETEK_FAILURE;
    return true;
}

// The calls that hand back an object fail without a status.
bool ObjectFaulted(const char* call) {
    SKYETEK_STATUS ignored;
    return Faulted(call, &ignored);
}

// A pending entry of another kind is left untouched, so a call may ask for several kinds in turn,
// as SkyeTek_GetTags does.
bool TakeMisreply(Library& lib, const char* call, Misreply kind) {
    auto it = lib.misreplies.find(std::string_view(call));
    if (it == lib.misreplies.end() || it->second.kind != kind || it->second.times == 0) return false;
    if (it->second.times > 0) --it->second.times;
    return true;
}

// Paces the link against its own schedule: the time owed is what the bytes take at the
// link's speed, less what the previous waits really took (on a busy host a Sleep runs long),
// kept in units of 1/192 ms (one byte is 50 units at 38400 baud, 8N1). The credit a long
// wait earns is capped, so that a stalled host cannot make later calls faster than the link.
void Charge(Library& lib, const Exchange& x) {
    // Must be called without the library's lock, since it takes that lock twice and sleeps in
    // between, leaving other threads free to call.
    if (!x.used) return;
    // One byte is 10 bits on the wire, and 10 / 38.4 ms equals 50 / 192 ms, so whole units carry
    // no rounding error. The credit cap is 2 ms.
    constexpr int64_t kUnitsPerMs = 192, kUnitsPerByte = 50, kMaxCredit = 2 * kUnitsPerMs;
    // An answer adds its own frame overhead and one status byte; an unanswered request counts just
    // its own bytes.
    uint32_t bytes = kFrameOverhead + x.request + (x.answered ? kFrameOverhead + 1 + x.reply : 0);
    int64_t ms = 0;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        // Bytes and timeouts are counted even when the link model is off; the waiting alone is
        // skipped.
        lib.stats.bytes += bytes;
        if (!x.answered) lib.stats.timeouts++;
        if (!lib.link) return;
        lib.link_owed += int64_t(bytes) * kUnitsPerByte + (x.answered ? 0 : int64_t(kReplyTimeoutMs) * kUnitsPerMs);
        // Only whole milliseconds are waited for and the rest stays owed. With nothing owed
        // before, 12 bytes make 600 units, so ms is 3.
        ms = lib.link_owed > 0 ? lib.link_owed / kUnitsPerMs : 0;
        if (ms == 0) return;
    }
    uint64_t before = hostce::clock::DeviceMilliseconds();
    Sleep(DWORD(ms));
    int64_t took = int64_t(hostce::clock::DeviceMilliseconds() - before);
    std::lock_guard<std::mutex> lock(lib.mutex);
    // Subtracts the time that really passed. Of 600 units owed, a 3 ms wait leaves 24 to pay
    // later, a 4 ms wait leaves a credit of 168, and a 10 ms wait would leave 1320 but is capped
    // at 384.
    lib.link_owed = std::max(lib.link_owed - took * kUnitsPerMs, -kMaxCredit);
}

// Runs one call under the library's lock and charges its link time after leaving it.
template <class F>
SKYETEK_STATUS Talk(F&& body) {
    // The body fills in x as it goes, and a body that leaves x alone costs no link time. Charge
    // has to come after the inner block, because the mutex is not recursive. Bodies enter
    // hw::State().With() while holding the library's lock; keep that order and do not take the
    // library's lock inside With().
    auto& lib = Lib();
    Exchange x;
    SKYETEK_STATUS status;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        status = body(lib, x);
    }
    Charge(lib, x);
    return status;
}

// The open reader behind a handle, or none.
ReaderObject* FindReader(Library& lib, SKYETEK_READER reader) {
    // The pointer leads into the map, so it is good until that entry is erased and must not
    // outlive the library's lock.
    auto it = lib.readers.find(uintptr_t(reader));
    return it == lib.readers.end() ? nullptr : &it->second;
}

// Most significant byte first: 0x1234 in 2 bytes gives 12 34, and in 4 bytes 00 00 12 34. The size
// must not exceed 4, or the shift would be as wide as the value.
std::vector<uint8_t> BigEndian(uint32_t value, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[size - 1 - i] = uint8_t(value >> (8 * i));
    return bytes;
}

// The module's answer to a parameter read: status, and the bytes when it is 1.
SKYETEK_STATUS ReadParameter(hw::Hardware& hw, uint32_t number, std::vector<uint8_t>* bytes) {
    // The two version texts are returned without a terminating zero; the record's size marks their
    // end.
    if (number == SKYETEK_PARAM_FIRMWARE || number == SKYETEK_PARAM_HARDWARE) {
        const char* text = number == SKYETEK_PARAM_FIRMWARE ? hw.firmware : hw.hardware;
        bytes->assign(text, text + std::strlen(text));
        return SKYETEK_SUCCESS;
    }
    hw::NumericParameter* p = hw::FindNumeric(hw, number);
    if (!p) return SKYETEK_NOT_SUPPORTED;
    *bytes = BigEndian(p->value, p->size);
    return SKYETEK_SUCCESS;
}

// The module's handling of a parameter write; `store` also makes it the stored default.
SKYETEK_STATUS WriteParameter(hw::Hardware& hw, uint32_t number, const SKYETEK_DATA& data, bool store) {
    // Checks run from the parameter itself to its size and then its value, and nothing is changed
    // until they have passed.
    hw::NumericParameter* p = hw::FindNumeric(hw, number);
    if (!p || (store && number == SKYETEK_PARAM_SLEEP)) return SKYETEK_NOT_SUPPORTED;
    // The size must match exactly; a shorter value is not padded.
    if (data.size != p->size || !data.bytes) return SKYETEK_INVALID_ARGUMENT;
    uint32_t value = 0;
    // The reverse of BigEndian: bytes 00 96 give 0x0096, which is 150.
    for (DWORD i = 0; i < data.size; ++i) value = (value << 8) | data.bytes[i];
    // Sleep is an action and not a stored value: 1 puts the module to sleep, 0 succeeds without
    // effect, and p->value stays as it was. SkyeTek_WakeReader clears the flag again.
    if (number == SKYETEK_PARAM_SLEEP) {
        if (value > 1) return SKYETEK_INVALID_ARGUMENT;
        if (value == 1) hw.asleep = 1;
        return SKYETEK_SUCCESS;
    }
    // Both ends are allowed: 50 and 220 pass, 49 and 221 are refused.
    if (number == SKYETEK_PARAM_POWER_LEVEL && (value < 50 || value > 220)) return SKYETEK_INVALID_ARGUMENT;
    // The default is stored first, so that a failed store leaves the running value unchanged too.
    if (store && !hw::StoreDefault(number, value)) return SKYETEK_FAILURE;
    p->value = value;
    return SKYETEK_SUCCESS;
}

// Shared by the two set calls. The call name goes into the record and into the fault lookup, so a
// fault armed for one does not hit the other.
SKYETEK_STATUS SetParameter(const char* call, SKYETEK_READER reader, DWORD number, SKYETEK_DATA* value, bool store) {
    return Talk([&](Library& lib, Exchange& x) -> SKYETEK_STATUS {
        RecordCall(std::string(call) + "(" + HandleName(lib, reader) + ", " + std::to_string(number) + ", " +
                   RecordBytes(value) + ")");
        SKYETEK_STATUS status;
        // Faults are checked before the handle and the value, so an armed one fires even for bad
        // arguments, and it uses no link time.
        if (Faulted(call, &status, number)) return status;
        ReaderObject* r = FindReader(lib, reader);
        if (!r) return SKYETEK_INVALID_HANDLE;
        if (!value) return SKYETEK_INVALID_ARGUMENT;
        // Filled in before the module is asked, so that a request that times out is charged as
        // well.
        x = {true, false, 3 + value->size, 0};
        return hw::State().With([&](hw::Hardware& hw) -> SKYETEK_STATUS {
            if (!hw::ModuleReachable(hw, r->epoch) || hw.asleep) return SKYETEK_TIMEOUT;
            // Set before the write is judged: a refusal is also a reply, and costs a reply's time
            // rather than a timeout.
            x.answered = true;
            return WriteParameter(hw, number, *value, store);
        });
    });
}

}  // namespace

// Refuses an empty or overlong identifier, a full field and an identifier already present.
// Identifiers are compared exactly, case included.
bool PlaceTag(std::u16string_view id, uint32_t answerFromRead) {
    if (id.empty() || id.size() > SKYETEK_MAX_TAG_ID) return false;
    return hw::State().With([&](hw::Hardware& hw) {
        if (hw.tag_count >= hw::kMaxTagsInField) return false;
        for (uint32_t i = 0; i < hw.tag_count; ++i)
            if (std::u16string_view(hw.tags[i].id, hw.tags[i].length) == id) return false;
        hw::FieldTag& tag = hw.tags[hw.tag_count++];
        tag = {};
        // answerFromRead counts from 1: 0 and 1 both answer at the first read, while 3 stores 2,
        // so two reads miss the tag and the third sees it.
        tag.reads_before_answer = answerFromRead ? answerFromRead - 1 : 0;
        tag.length = uint32_t(id.size());
        // No terminator is written; the length field says where the identifier ends.
        std::memcpy(tag.id, id.data(), id.size() * sizeof(char16_t));
        return true;
    });
}

bool RemoveTag(std::u16string_view id) {
    return hw::State().With([&](hw::Hardware& hw) {
        for (uint32_t i = 0; i < hw.tag_count; ++i) {
            if (std::u16string_view(hw.tags[i].id, hw.tags[i].length) != id) continue;
            // Closing the gap keeps the remaining tags in order and within the first tag_count
            // slots, which is where reads look and where PlaceTag appends.
            for (uint32_t j = i + 1; j < hw.tag_count; ++j) hw.tags[j - 1] = hw.tags[j];
            hw.tags[--hw.tag_count] = {};
            return true;
        }
        return false;
    });
}

void ClearField() {
    hw::State().With([](hw::Hardware& hw) {
        hw.tag_count = 0;
        for (auto& tag : hw.tags) tag = {};
    });
}

std::vector<std::u16string> TagsInField() {
    return hw::State().With([](hw::Hardware& hw) {
        std::vector<std::u16string> ids;
        for (uint32_t i = 0; i < hw.tag_count; ++i) ids.emplace_back(hw.tags[i].id, hw.tags[i].length);
        return ids;
    });
}

bool Powered() {
    return hw::State().With([](hw::Hardware& hw) { return hw.module_powered != 0; });
}

bool Asleep() {
    return hw::State().With([](hw::Hardware& hw) { return hw.asleep != 0; });
}

// Reads the module state directly, so it works without a reader, costs no link time, and gives a
// value even while the module sleeps. Answers set by InjectParameterAnswer do not show here.
std::optional<std::vector<uint8_t>> Parameter(uint32_t number) {
    return hw::State().With([&](hw::Hardware& hw) -> std::optional<std::vector<uint8_t>> {
        std::vector<uint8_t> bytes;
        if (ReadParameter(hw, number, &bytes) != SKYETEK_SUCCESS) return std::nullopt;
        return bytes;
    });
}

std::optional<uint32_t> StoredDefault(uint32_t number) {
    // The state itself is not needed; With() is entered so that the lookup runs under the same
    // lock as the store in WriteParameter.
    return hw::State().With([&](hw::Hardware&) -> std::optional<uint32_t> {
        uint32_t value = 0;
        if (!hw::LoadStoredDefault(number, &value)) return std::nullopt;
        return value;
    });
}

// Skips the range checks of WriteParameter and cuts the value to the parameter's size instead. An
// unknown number is ignored.
void SetParameterValue(uint32_t number, uint32_t value) {
    hw::State().With([&](hw::Hardware& hw) {
        if (auto* p = hw::FindNumeric(hw, number)) p->value = hw::Truncate(value, p->size);
    });
}

// Sizes outside 1 to 4 are ignored, as the value is 32 bits wide. The present value is cut to the
// new size, so that a later read shows all of it.
void SetParameterSize(uint32_t number, uint32_t size) {
    if (size < 1 || size > 4) return;
    hw::State().With([&](hw::Hardware& hw) {
        if (auto* p = hw::FindNumeric(hw, number)) {
            p->size = size;
            p->value = hw::Truncate(p->value, size);
        }
    });
}

// Longer texts are cut to fit, and snprintf still ends them with a zero, which ReadParameter
// relies on when it measures them.
void SetVersionTexts(const std::string& firmware, const std::string& hardware) {
    hw::State().With([&](hw::Hardware& hw) {
        std::snprintf(hw.firmware, sizeof hw.firmware, "%s", firmware.c_str());
        std::snprintf(hw.hardware, sizeof hw.hardware, "%s", hardware.c_str());
    });
}

void SetBootTime(uint32_t milliseconds) {
    hw::State().With([&](hw::Hardware& hw) { hw.boot_ms = milliseconds; });
}

// Holds for this process until its next reset, which turns replacement back on.
void SetWakeReplacesReader(bool replaces) {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.wake_replaces = replaces;
}

// Turning the model off keeps the time already owed, which counts again once it is turned back on.
void SetLinkModel(bool on) {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.link = on;
}

LinkStats Link() {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return lib.stats;
}

// A positive times limits the uses, a negative one has no limit, and 0 leaves an entry that never
// fires.
void InjectMisreply(const std::string& call, Misreply kind, int times) {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.misreplies[call] = Pending{kind, times};
}

void InjectParameterAnswer(uint32_t number, std::vector<uint8_t> bytes, int times) {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.parameter_answers[number] = ParameterAnswer{std::move(bytes), times};
}

// The name has to leave room for its terminating zero, which comes from blanking the slot before
// the copy. A remaining of 0 is refused, and false is also returned when no slot is free.
bool InjectModuleFault(const ModuleFault& fault) {
    if (fault.call.empty() || fault.call.size() >= hw::kCallNameChars || fault.remaining == 0) return false;
    return hw::State().With([&](hw::Hardware& hw) {
        for (auto& f : hw.faults) {
            if (f.call[0]) continue;
            f = hw::ModuleFaultSlot{};
            std::memcpy(f.call, fault.call.data(), fault.call.size());
            f.any_parameter = !fault.parameter;
            f.parameter = fault.parameter.value_or(0);
            f.status = fault.status;
            f.remaining = fault.remaining;
            return true;
        }
        return false;
    });
}

void ClearModuleFaults() {
    hw::State().With([](hw::Hardware& hw) {
        for (auto& f : hw.faults) f = hw::ModuleFaultSlot{};
    });
}

std::vector<ModuleFault> ModuleFaults() {
    return hw::State().With([](hw::Hardware& hw) {
        std::vector<ModuleFault> faults;
        for (const auto& f : hw.faults) {
            if (!f.call[0]) continue;
            // A slot for any parameter holds 0 in its number field, so the flag decides; copying
            // the number blindly would turn it into a fault for parameter 0.
            std::optional<uint32_t> parameter;
            if (!f.any_parameter) parameter = f.parameter;
            faults.push_back(ModuleFault{f.call, parameter, f.status, f.remaining});
        }
        return faults;
    });
}

// Taken under one lock, so the counts belong to the same moment.
Held Holdings() {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return Held{int(lib.devices.size()), int(lib.readers.size()), int(lib.records.size()),
                int(lib.texts.size()), int(lib.lists.size()), lib.misuses};
}

}  // namespace device::rfid

using namespace device;
using namespace device::rfid;

// The output is nulled first, so that every failure leaves the caller without a stale handle. No
// exchange is filled in, so opening the port costs no link time.
SKYETEK_STATUS SkyeTek_CreateDevice(LPCWSTR address, SKYETEK_DEVICE* device) {
    return Talk([&](Library& lib, Exchange&) -> SKYETEK_STATUS {
        RecordCall("SkyeTek_CreateDevice(" + (address ? "\"" + hostce::ToUtf8(address) + "\"" : "0") + ")");
        if (device) *device = nullptr;
        SKYETEK_STATUS status;
        if (Faulted("SkyeTek_CreateDevice", &status)) return status;
        if (!device || !address) return SKYETEK_INVALID_ARGUMENT;
        // Port names are case-insensitive on the device.
        std::u16string name(address);
        // Only a to z are folded, so "com3:" matches, while "COM3" without its colon does not.
        for (auto& c : name)
            if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        // The name is compared first, so a wrong one does not touch the port.
        if (name != kPort || !TakePort(lib)) return SKYETEK_PORT_ERROR;
        // The port was just taken, but no device will exist whose freeing could give it back, so
        // it is released here unless other devices remain.
        if (TakeMisreply(lib, "SkyeTek_CreateDevice", Misreply::kNoOutput)) {
            ReleasePortIfUnused(lib);
            return SKYETEK_SUCCESS;
        }
        uintptr_t handle = NewHandle(lib, "dev", lib.devices_made);
        lib.devices[handle] = DeviceObject{};
        *device = SKYETEK_DEVICE(handle);
        return SKYETEK_SUCCESS;
    });
}

SKYETEK_STATUS SkyeTek_SetSerialOptions(SKYETEK_DEVICE device, const SKYETEK_SERIAL_SETTINGS* settings) {
    return Talk([&](Library& lib, Exchange&) -> SKYETEK_STATUS {
        std::string args = settings ? std::to_string(settings->baudRate) + ", " + std::to_string(settings->dataBits) +
                                          ", " + std::to_string(settings->stopBits) + ", " +
                                          std::to_string(settings->parity)
                                    : "0";
        RecordCall("SkyeTek_SetSerialOptions(" + HandleName(lib, device) + ", " + args + ")");
        SKYETEK_STATUS status;
        if (Faulted("SkyeTek_SetSerialOptions", &status)) return status;
        auto it = lib.devices.find(uintptr_t(device));
        if (it == lib.devices.end()) return SKYETEK_INVALID_HANDLE;
        if (!settings) return SKYETEK_INVALID_ARGUMENT;
        // The module's UART runs at 38400 baud, 8N1 only; anything else garbles the link.
        it->second.serial_ok = settings->baudRate == rfid::kBaud && settings->dataBits == 8 &&
                               settings->stopBits == SKYETEK_ONE_STOP_BIT && settings->parity == SKYETEK_NO_PARITY;
        // Refused settings also overwrite an earlier success, so the device's next reader creation
        // or wake times out.
        return it->second.serial_ok ? SKYETEK_SUCCESS : SKYETEK_INVALID_ARGUMENT;
    });
}

SKYETEK_STATUS SkyeTek_CreateReader(SKYETEK_DEVICE device, SKYETEK_READER* reader) {
    return Talk([&](Library& lib, Exchange& x) -> SKYETEK_STATUS {
        RecordCall("SkyeTek_CreateReader(" + HandleName(lib, device) + ")");
        if (reader) *reader = nullptr;
        SKYETEK_STATUS status;
        if (Faulted("SkyeTek_CreateReader", &status)) return status;
        auto it = lib.devices.find(uintptr_t(device));
        if (it == lib.devices.end()) return SKYETEK_INVALID_HANDLE;
        if (!reader) return SKYETEK_INVALID_ARGUMENT;
        // Set ahead of the serial check: with wrong settings the request is still sent, goes
        // unanswered, and is charged as a timeout.
        x = {true, false, 0, 4};  // the module answers with its serial number
        if (!it->second.serial_ok) return SKYETEK_TIMEOUT;
        uint32_t epoch = 0;
        // The epoch is read in the same With() as the check, so the reader cannot be bound to an
        // epoch other than the one that was tested.
        bool reachable = hw::State().With([&](hw::Hardware& hw) {
            epoch = hw.power_epoch;
            return hw::ModuleReachable(hw, epoch);
        });
        if (!reachable) return SKYETEK_TIMEOUT;
        x.answered = true;
        // Comes after the exchange is marked answered, so it costs the normal link time; no reader
        // is registered, and the output stays null.
        if (TakeMisreply(lib, "SkyeTek_CreateReader", Misreply::kNoOutput)) return SKYETEK_SUCCESS;
        uintptr_t handle = NewHandle(lib, "rdr", lib.readers_made);
        lib.readers[handle] = ReaderObject{uintptr_t(device), epoch};
        *reader = SKYETEK_READER(handle);
        return SKYETEK_SUCCESS;
    });
}

SKYETEK_STATUS SkyeTek_WakeReader(SKYETEK_DEVICE device, SKYETEK_READER* reader) {
    return Talk([&](Library& lib, Exchange& x) -> SKYETEK_STATUS {
        RecordCall("SkyeTek_WakeReader(" + HandleName(lib, device) + ", " +
                   (reader ? HandleName(lib, *reader) : std::string("0")) + ")");
        SKYETEK_STATUS status;
        if (Faulted("SkyeTek_WakeReader", &status)) return status;
        auto dev = lib.devices.find(uintptr_t(device));
        if (dev == lib.devices.end()) return SKYETEK_INVALID_HANDLE;
        if (!reader) return SKYETEK_INVALID_ARGUMENT;
        ReaderObject* r = FindReader(lib, *reader);
        // A reader opened through another device is refused like an unknown one.
        if (!r || r->device != uintptr_t(device)) return SKYETEK_INVALID_HANDLE;
        x = {true, false, 0, 0};
        if (!dev->second.serial_ok) return SKYETEK_TIMEOUT;
        // Has no test of the sleep flag, unlike the parameter and tag calls, since clearing that
        // flag is its purpose. A module that is already awake also answers.
        bool woke = hw::State().With([&](hw::Hardware& hw) {
            if (!hw::ModuleReachable(hw, r->epoch)) return false;
            hw.asleep = 0;
            return true;
        });
        if (!woke) return SKYETEK_TIMEOUT;
        x.answered = true;
        if (lib.wake_replaces) {
            // Copied before the erase, which would leave r dangling. The old handle is unknown
            // from here on, so the caller has to use the one written back.
            ReaderObject moved = *r;
            lib.readers.erase(uintptr_t(*reader));
            uintptr_t handle = NewHandle(lib, "rdr", lib.readers_made);
            lib.readers[handle] = moved;
            *reader = SKYETEK_READER(handle);
        }
        return SKYETEK_SUCCESS;
    });
}

// Takes the lock itself instead of going through Talk, as it returns a pointer and uses no link.
SKYETEK_DATA* SkyeTek_AllocateData(DWORD size) {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    RecordCall("SkyeTek_AllocateData(" + std::to_string(size) + ")");
    if (ObjectFaulted("SkyeTek_AllocateData") || size > kMaxRecordSize) return nullptr;
    SKYETEK_DATA* data = NewRecord(lib, nullptr, size);
    // The record stays registered with its size but no buffer, so it can still be freed normally,
    // while a set call that gets as far as WriteParameter refuses it.
    if (TakeMisreply(lib, "SkyeTek_AllocateData", Misreply::kNoBuffer)) {
        delete[] data->bytes;
        data->bytes = nullptr;
    }
    return data;
}

// The caller owns the returned record and gives it back through SkyeTek_FreeData.
SKYETEK_STATUS SkyeTek_GetSystemParameter(SKYETEK_READER reader, DWORD number, SKYETEK_DATA** value) {
    return Talk([&](Library& lib, Exchange& x) -> SKYETEK_STATUS {
        RecordCall("SkyeTek_GetSystemParameter(" + HandleName(lib, reader) + ", " + std::to_string(number) + ")");
        if (value) *value = nullptr;
        SKYETEK_STATUS status;
        if (Faulted("SkyeTek_GetSystemParameter", &status, number)) return status;
        ReaderObject* r = FindReader(lib, reader);
        if (!r) return SKYETEK_INVALID_HANDLE;
        if (!value) return SKYETEK_INVALID_ARGUMENT;
        x = {true, false, 2, 0};
        std::vector<uint8_t> bytes;
        status = hw::State().With([&](hw::Hardware& hw) -> SKYETEK_STATUS {
            if (!hw::ModuleReachable(hw, r->epoch) || hw.asleep) return SKYETEK_TIMEOUT;
            x.answered = true;
            return ReadParameter(hw, number, &bytes);
        });
        if (status != SKYETEK_SUCCESS) return status;
        // Consulted only after a successful read, so a timeout or an unsupported number does not
        // use up an injected answer.
        auto answer = lib.parameter_answers.find(number);
        if (answer != lib.parameter_answers.end() && answer->second.times != 0) {
            if (answer->second.times > 0) --answer->second.times;
            bytes = answer->second.bytes;
        }
        // Measured after any substitution, so the link is charged for the bytes the caller would
        // receive.
        x.reply = uint32_t(bytes.size());
        if (TakeMisreply(lib, "SkyeTek_GetSystemParameter", Misreply::kNoOutput)) return SKYETEK_SUCCESS;
        *value = NewRecord(lib, bytes.data(), DWORD(bytes.size()));
        return SKYETEK_SUCCESS;
    });
}

SKYETEK_STATUS SkyeTek_SetSystemParameter(SKYETEK_READER reader, DWORD number, SKYETEK_DATA* value) {
    return SetParameter("SkyeTek_SetSystemParameter", reader, number, value, false);
}

SKYETEK_STATUS SkyeTek_SetDefaultSystemParameter(SKYETEK_READER reader, DWORD number, SKYETEK_DATA* value) {
    return SetParameter("SkyeTek_SetDefaultSystemParameter", reader, number, value, true);
}

// Stops at the first zero byte or at the record's size, whichever comes first: 41 42 00 43 gives
// "AB". Each byte becomes one character, with no UTF-8 decoding. The result belongs to the caller
// until SkyeTek_FreeString.
LPWSTR SkyeTek_GetStringFromData(SKYETEK_DATA* data) {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    RecordCall("SkyeTek_GetStringFromData(" + ObjectName(lib.records, data) + ")");
    if (ObjectFaulted("SkyeTek_GetStringFromData") || !data || !data->bytes) return nullptr;
    if (TakeMisreply(lib, "SkyeTek_GetStringFromData", Misreply::kNoOutput)) return nullptr;
    DWORD length = 0;
    while (length < data->size && data->bytes[length]) ++length;
    auto* text = new WCHAR[length + 1];
    for (DWORD i = 0; i < length; ++i) text[i] = WCHAR(data->bytes[i]);
    text[length] = 0;
    lib.texts[text] = "text" + std::to_string(++lib.texts_made);
    return text;
}

SKYETEK_STATUS SkyeTek_GetTags(SKYETEK_READER reader, DWORD tagType, SKYETEK_TAG*** tags, USHORT* count) {
    return Talk([&](Library& lib, Exchange& x) -> SKYETEK_STATUS {
        RecordCall("SkyeTek_GetTags(" + HandleName(lib, reader) + ", " + std::to_string(tagType) + ")");
        if (tags) *tags = nullptr;
        if (count) *count = 0;
        SKYETEK_STATUS status;
        if (Faulted("SkyeTek_GetTags", &status)) return status;
        ReaderObject* r = FindReader(lib, reader);
        if (!r) return SKYETEK_INVALID_HANDLE;
        if (!tags || !count) return SKYETEK_INVALID_ARGUMENT;
        x = {true, false, 1, 1};
        // Tags are copied out here, so that the list can be built after the hardware lock is left.
        std::vector<hw::FieldTag> seen;
        bool answered = hw::State().With([&](hw::Hardware& hw) {
            if (!hw::ModuleReachable(hw, r->epoch) || hw.asleep) return false;
            for (uint32_t i = 0; i < hw.tag_count; ++i) {
                hw::FieldTag& tag = hw.tags[i];
                // Counts down only on reads that reach an awake module; a read that times out does
                // not bring a late tag closer.
                if (tag.reads_before_answer > 0) --tag.reads_before_answer;
                else seen.push_back(tag);
            }
            return true;
        });
        if (!answered) return SKYETEK_TIMEOUT;
        x.answered = true;
        for (const auto& tag : seen) x.reply += 2 + tag.length;  // type, length, identifier
        // An empty field is a success with a null list and a count of 0. It leaves nothing to free
        // and does not use up a misreply.
        if (seen.empty()) return SKYETEK_SUCCESS;
        *count = USHORT(seen.size());
        // The count is already set, so the caller sees tags announced with a null list.
        if (TakeMisreply(lib, "SkyeTek_GetTags", Misreply::kNoOutput)) return SKYETEK_SUCCESS;
        // Leaves the first entry null while the count still includes it: with three tags, entries
        // 1 and 2 are filled.
        bool no_first = TakeMisreply(lib, "SkyeTek_GetTags", Misreply::kNoFirstTag);
        // The trailing parentheses null every entry, which the skipped first one depends on.
        auto** list = new SKYETEK_TAG*[seen.size()]();
        for (size_t i = no_first ? 1 : 0; i < seen.size(); ++i) {
            auto* tag = new SKYETEK_TAG{};
            tag->type = 1;
            tag->antenna = 1;
            tag->readCount = 1;
            tag->idLength = WORD(seen[i].length);
            std::memcpy(tag->id, seen[i].id, seen[i].length * sizeof(WCHAR));
            list[i] = tag;
        }
        lib.lists[list] = TagList{"tags" + std::to_string(++lib.lists_made), USHORT(seen.size())};
        *tags = list;
        return SKYETEK_SUCCESS;
    });
}

void SkyeTek_FreeTags(SKYETEK_READER reader, SKYETEK_TAG** tags, USHORT count) {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    RecordCall("SkyeTek_FreeTags(" + HandleName(lib, reader) + ", " + ObjectName(lib.lists, tags) + ", " +
               std::to_string(count) + ")");
    if (!tags) return;
    // The reader is not consulted: a list outlives whatever became of its reader.
    auto it = lib.lists.find(tags);
    // An unknown or already freed list is counted and left alone; its entries are not read.
    if (it == lib.lists.end()) {
        lib.misuses++;
        return;
    }
    // A wrong count is noted, but the whole list is still freed by its recorded size.
    if (count != it->second.count) lib.misuses++;
    FreeList(tags, it->second.count);
    lib.lists.erase(it);
}

void SkyeTek_FreeData(SKYETEK_DATA* data) {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    RecordCall("SkyeTek_FreeData(" + ObjectName(lib.records, data) + ")");
    if (!data) return;
    // The erase doubles as the ownership test: it removes nothing for a foreign or already freed
    // record, which is then only counted.
    if (!lib.records.erase(data)) {
        lib.misuses++;
        return;
    }
    FreeRecord(data);
}

void SkyeTek_FreeString(LPWSTR text) {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    RecordCall("SkyeTek_FreeString(" + ObjectName(lib.texts, text) + ")");
    if (!text) return;
    if (!lib.texts.erase(text)) {
        lib.misuses++;
        return;
    }
    delete[] text;
}

void SkyeTek_FreeReader(SKYETEK_READER reader) {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    RecordCall("SkyeTek_FreeReader(" + HandleName(lib, reader) + ")");
    // Null is accepted quietly; an unknown handle, such as one replaced by a wake, counts as a
    // misuse.
    if (reader && !lib.readers.erase(uintptr_t(reader))) lib.misuses++;
}

void SkyeTek_FreeDevice(SKYETEK_DEVICE device) {
    auto& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    RecordCall("SkyeTek_FreeDevice(" + HandleName(lib, device) + ")");
    if (!device) return;
    if (!lib.devices.erase(uintptr_t(device))) {
        lib.misuses++;
        return;
    }
    // Has to follow the erase above, because the port is given up only when no device is left in
    // the map.
    ReleasePortIfUnused(lib);
    // Readers must go first; any left over die with their device.
    for (auto it = lib.readers.begin(); it != lib.readers.end();) {
        if (it->second.device != uintptr_t(device)) {
            ++it;
            continue;
        }
        // Each leftover reader adds one misuse, so freeing a device with two open readers adds
        // two.
        lib.misuses++;
        it = lib.readers.erase(it);
    }
}
