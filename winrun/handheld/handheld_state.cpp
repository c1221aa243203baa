// The shared section of the simulated handheld and the module's power line.
#include "handheld_state.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace handheld {
namespace {

// Map resets a state file that carries another number, so a change to State that keeps its size
// needs a new one here.
constexpr DWORD kVersion = 1;
const wchar_t kSectionName[] = L"TagwrightHandheld";
const wchar_t kLockName[] = L"TagwrightHandheldLock";

HANDLE g_lock = nullptr;
State* g_state = nullptr;

// <Windows folder>\handheld.state: the section's backing file.
void BackingPath(wchar_t* path, size_t chars) {
    wchar_t folder[MAX_PATH];
    GetWindowsDirectoryW(folder, MAX_PATH);
    _snwprintf(path, chars, L"%ls\\handheld.state", folder);
    // _snwprintf writes no terminator when the text is cut off.
    path[chars - 1] = 0;
}

[[noreturn]] void Fatal(const char* what) {
    std::fprintf(stderr, "handheld: %s (error %lu)\n", what, GetLastError());
    ExitProcess(3);
}

}  // namespace

// Returns with the lock released; With takes it again for the access itself. The lock is held from
// before the file is opened until the state is known to be whole, so of two programs starting
// together one resets the section and the other finds it ready.
State* Map() {
    if (g_state) return g_state;
    g_lock = CreateMutexW(nullptr, FALSE, kLockName);
    if (!g_lock) Fatal("cannot create the section's lock");
    Lock();
    wchar_t path[MAX_PATH];
    BackingPath(path, MAX_PATH);
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fatal("cannot open the section's file");
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    // Must be read before CreateFileMappingW, which grows a short file to sizeof(State). A file
    // just created has size 0 and so counts as fresh.
    bool fresh = size.QuadPart != LONGLONG(sizeof(State));
    HANDLE section = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, sizeof(State), kSectionName);
    if (!section) Fatal("cannot create the section");
    CloseHandle(file);
    auto* state = static_cast<State*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(State)));
    if (!state) Fatal("cannot map the section");
    if (fresh || state->version != kVersion) Reset(state);
    g_state = state;
    Unlock();
    return g_state;
}

void Lock() {
    // A program that ended while holding it leaves it abandoned: the state is whole anyway,
    // since every change is made under the lock in one step.
    DWORD result = WaitForSingleObject(g_lock, INFINITE);
    // Both results mean that this thread now owns the mutex.
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) Fatal("cannot take the section's lock");
}

void Unlock() { ReleaseMutex(g_lock); }

void Reset(State* s) {
    std::memset(static_cast<void*>(s), 0, sizeof(State));
    s->version = kVersion;
    s->pod_register = 0x6D;
    s->flash_has_region = 1;
    s->flash_region = 1;
    s->boot_ms = 300;
    std::strcpy(s->firmware, "2.3.1");
    std::strcpy(s->hardware, "UHF-M9 1.0");
    // Sleep, power level, then the frequency plan; made for region 1.
    const NumericParameter factory[kNumericParameters] = {
        {12, 1, 0, 0, 0, 0},
        {18, 1, 200, 200, 0, 0},
        {49, 4, 902500000, 902500000, 0, 0},
        {50, 4, 927500000, 927500000, 0, 0},
        {52, 4, 500000, 500000, 0, 0},
        {53, 1, 1, 1, 0, 0},
        {55, 1, 0, 0, 0, 0},
    };
    for (DWORD i = 0; i < kNumericParameters; ++i) s->numeric[i] = factory[i];
    s->serial_driver_up = 0;  // the factory registry has the serial driver off
    s->button_register = kNoButtonHeld;
    s->next_queue_id = 1;
}

NumericParameter* FindNumeric(State* s, DWORD number) {
    for (auto& p : s->numeric)
        if (p.number == number) return &p;
    return nullptr;
}

// Keeps the low bytes a parameter can hold: with size 1, 0x1C8 becomes 0xC8. Size 4 is returned as
// it is, because shifting a 32-bit value by 32 is undefined.
static DWORD Truncate(DWORD value, DWORD size) { return size >= 4 ? value : value & ((1u << (8 * size)) - 1); }

// The line powers the module only while it is both set high and switched to output, so a change of
// either one can turn it on or off.
void ApplyPowerLine(State* s) {
    bool high = s->gpio_level[kModulePowerLine] && s->gpio_output[kModulePowerLine];
    // Without this, a repeated write or a change to another GPIO line would restart the boot and
    // cut off existing readers.
    if (high == (s->module_powered != 0)) return;
    s->module_powered = high;
    // Counts power-off as well as power-on: a reader made in epoch 1 sees 2 after power-off and 3
    // after the next power-on, and never matches again.
    s->power_epoch++;
    s->asleep = 0;
    if (!high) return;
    s->power_on_tick = GetTickCount();
    // Coming up, the module takes on its stored defaults.
    for (auto& p : s->numeric) p.value = Truncate(p.has_stored ? p.stored : p.factory, p.size);
}

bool ModuleReachable(const State* s, DWORD epoch) {
    // The unsigned difference survives the wrap of the tick count: from 0xFFFFFFF0 to 0x11C it
    // gives 300, just enough for a boot_ms of 300.
    return s->module_powered && epoch == s->power_epoch && GetTickCount() - s->power_on_tick >= s->boot_ms;
}

void QueueEventName(DWORD id, WCHAR* name, size_t chars) {
    _snwprintf(name, chars, L"TagwrightMsgQueue%lu", id);
    name[chars - 1] = 0;
}

bool PutMessage(State& s, DWORD id, const void* bytes, DWORD size) {
    Queue* q = nullptr;
    for (auto& candidate : s.queues)
        if (candidate.in_use && candidate.id == id) q = &candidate;
    if (!q || q->count == q->max_messages || size > q->max_bytes || size > kQueueMessageBytes) return false;
    // The first free slot after the queued messages, wrapping round: head 6 with count 3 gives 9 %
    // 8 = 1.
    DWORD slot = (q->head + q->count) % kQueueMessages;
    std::memcpy(q->messages[slot], bytes, size);
    q->sizes[slot] = size;
    q->count++;
    WCHAR name[48];
    QueueEventName(id, name, 48);
    // Opens the event if a reader already has it, otherwise creates it. It is manual-reset, so it
    // stays set until someone resets it. If nobody else holds a handle, the event disappears again
    // at CloseHandle.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
    if (event) {
        SetEvent(event);
        CloseHandle(event);
    }
    return true;
}

}  // namespace handheld
