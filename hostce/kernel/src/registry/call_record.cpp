// The process's record of registry calls.
#include "registry/call_record.h"

#include <atomic>
#include <mutex>

#include "hostce/device_dir.h"

namespace hostce::registry {
namespace {

// Holds a process-wide list of registry calls that grows while recording is on. StartRecording
// empties the list and StopRecording keeps it for RecordedCalls to copy out. The mutex guards the
// list and each change of the flag, while the atomic flag lets RecordingCalls answer without
// locking.
struct CallRecord {
    std::atomic<bool> on{false};
    std::mutex mutex;
    std::vector<RegCall> calls;
};

CallRecord& Record() {
    static CallRecord* record = [] {
        auto* r = new CallRecord;
        RegisterHostReset("registry call record", [] {
            CallRecord& rec = Record();
            std::lock_guard<std::mutex> lock(rec.mutex);
            rec.on = false;
            rec.calls.clear();
        });
        return r;
    }();
    return *record;
}

}  // namespace

bool RecordingCalls() { return Record().on.load(std::memory_order_relaxed); }

void RecordCall(const char* call, std::string key, std::string value, long result) {
    CallRecord& rec = Record();
    std::lock_guard<std::mutex> lock(rec.mutex);
    // Checked again under the lock, since recording may have stopped after the caller asked
    // RecordingCalls.
    if (rec.on) rec.calls.push_back({call, std::move(key), std::move(value), result});
}

void StartRecording() {
    CallRecord& rec = Record();
    std::lock_guard<std::mutex> lock(rec.mutex);
    rec.calls.clear();
    rec.on = true;
}

void StopRecording() {
    CallRecord& rec = Record();
    std::lock_guard<std::mutex> lock(rec.mutex);
    rec.on = false;
}

std::vector<RegCall> RecordedCalls() {
    CallRecord& rec = Record();
    std::lock_guard<std::mutex> lock(rec.mutex);
    return rec.calls;
}

std::string Describe(const RegCall& call) {
    std::string text = call.call + "(" + call.key;
    // An empty value name is still printed for calls named after values, as in
    // RegQueryValueExW(HKLM\A, "") = 0.
    if (!call.value.empty() || call.call.find("Value") != std::string::npos) text += ", \"" + call.value + "\"";
    return text + ") = " + std::to_string(call.result);
}

}  // namespace hostce::registry
