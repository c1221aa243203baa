// Host control of the simulated RFID module behind the reader library (skyetek.h).
//
// The port "COM3:" exists while the built-in serial driver is up (device/boot.h); one device
// of one process has it open at a time.
//
// The module is device-wide: every process of one device sees the same power state, sleep
// state, parameters and tags in the field. It answers only while powered (GPIO line 1 high,
// cvapi.h) and booted (BootTime after power-on); it wakes from power-on awake, with
// its stored defaults (or, for parameters never stored, the values it was made with) as
// current values. Cutting the power loses the sleep state and every reader made before.
//
// System parameters: 1 and 2 texts (the version texts); 12 sleep (1 byte: writing 1 sleeps,
// reads 0 while awake); 18 power level (1 byte, 50..220); 49, 50, 52, 53, 55 numbers of 1 or 4
// bytes, big-endian (made as 4, 4, 4, 1, 1, with region 1's values). Writes must match the
// reported size; 1, 2 and 12 have no stored default.
//
// The link model: at 38400 baud, 8N1 (10 bits a byte), every call that talks to the module
// costs the transfer time of its command frame and reply frame, spent with Sleep (so a
// manual-clock test sees it as recorded sleeps). The link keeps its own schedule: fractions of
// a millisecond, and the time by which a wait overran on a busy host, are settled on the next
// call. Each frame is kFrameOverhead bytes plus its payload; a call the module does not
// answer costs its command frame and kReplyTimeoutMs. On by default in each process.
//
// The module's make (parameter sizes, version texts, boot time), its state and the field are
// device-wide and belong to the device directory. The library's side is per process and reset
// by hostce::ResetHostState: the wake's handle replacement, the link model, misreplies,
// holdings, and the call record (device/library_calls.h). Faults use hostce::InjectFault with
// the call's name: the call then fails with the armed status (SKYETEK_FAILURE when none is
// armed) before reaching the module; device-wide faults (InjectModuleFault) do the same for
// every process. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device::rfid {

constexpr uint32_t kFrameOverhead = 6;    // start byte, 2 length bytes, command, 2 CRC bytes
constexpr uint32_t kReplyTimeoutMs = 100;
constexpr uint32_t kBaud = 38400;
constexpr uint32_t kBitsPerByte = 10;

// Tags in the field, in the order placed. A tag answers from the `answerFromRead`-th read of
// the field after it was placed (1: at once). False when the identifier is empty, longer than
// SKYETEK_MAX_TAG_ID, already in the field, or the field is full (32 tags).
bool PlaceTag(std::u16string_view id, uint32_t answerFromRead = 1);
bool RemoveTag(std::u16string_view id);
void ClearField();
std::vector<std::u16string> TagsInField();

// The module's state.
bool Powered();
bool Asleep();
// The current value as the module reports it (size bytes, big-endian); none for an unknown
// number. Readable whatever the module's state, for tests.
std::optional<std::vector<uint8_t>> Parameter(uint32_t number);
std::optional<uint32_t> StoredDefault(uint32_t number);
// Sets the current value of a numeric parameter from outside (e.g. a module left on region 2).
void SetParameterValue(uint32_t number, uint32_t value);
// The size (1 to 4 bytes) a numeric parameter is reported with, for this simulated module
// (Tagwright knows 1 and 4).
void SetParameterSize(uint32_t number, uint32_t size);
void SetVersionTexts(const std::string& firmware, const std::string& hardware);
// Time from power-on until the module answers (default 300 ms).
void SetBootTime(uint32_t milliseconds);

// Whether SkyeTek_WakeReader hands back a new reader handle, freeing the old one (default on).
void SetWakeReplacesReader(bool replaces);

// The link model (default on).
void SetLinkModel(bool on);
struct LinkStats {
    uint64_t bytes = 0;     // command and reply bytes charged
    uint64_t timeouts = 0;  // calls the module did not answer
};
LinkStats Link();

// Answers a status alone cannot give, for the next `times` calls of `call` that reach the
// module (or the library, for SkyeTek_GetStringFromData):
enum class Misreply {
    kNoOutput,       // status 1, but no device, reader, record, tag list or text handed back
    kNoFirstTag,     // SkyeTek_GetTags: status 1 and a list whose first entry is none
    kNoBuffer,       // SkyeTek_AllocateData: a record whose byte buffer is none
};
void InjectMisreply(const std::string& call, Misreply kind, int times = 1);
// SkyeTek_GetSystemParameter(number) answers status 1 with exactly these bytes (any size, 0
// included) for the next `times` calls that reach the module.
void InjectParameterAnswer(uint32_t number, std::vector<uint8_t> bytes, int times = 1);

// Device-wide faults, which reach every process of the device (a running Tagwright from the
// emulator): the next `times` calls of `call` (a reader library call's name; hostce::kFailAlways:
// every call until cleared) fail with `status` (0: SKYETEK_FAILURE; SkyeTek_AllocateData and
// SkyeTek_GetStringFromData hand back none), before reaching the module. For the system
// parameter calls a parameter number limits the fault to that parameter. Kept with the module
// in the device directory; a process's own faults (hostce::InjectFault) are asked first.
// False when the table is full (16 faults).
struct ModuleFault {
    std::string call;
    std::optional<uint32_t> parameter;
    uint32_t status = 0;
    int remaining = 1;
};
bool InjectModuleFault(const ModuleFault& fault);
void ClearModuleFaults();
// The faults still armed.
std::vector<ModuleFault> ModuleFaults();

// What this process holds of the library and what it misused.
struct Held {
    int devices = 0;
    int readers = 0;
    int records = 0;
    int texts = 0;
    int tagLists = 0;
    // Frees of objects never handed out or already freed, SkyeTek_FreeTags with a count that
    // is not the list's, and devices freed while their readers were still open.
    int misuses = 0;
};
Held Holdings();

}  // namespace device::rfid
