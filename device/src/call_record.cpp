// The record of library calls, per process.
#include <mutex>

#include "call_record.h"
#include "hostce/process.h"
#include "device/library_calls.h"
#include "hostce/device_dir.h"

namespace device {
namespace {

// Collects the text of each recorded call in one list per process, guarded by a mutex, and hands
// out copies that later calls do not change. The list is made on first use, which also registers
// the host reset that empties it.
struct Record {
    std::mutex mutex;
    std::vector<std::string> calls;
};

Record& TheRecord() {
    static Record* record = [] {
        // Never deleted, so calls made while the process is exiting still find it.
        auto* r = new Record;
        hostce::RegisterHostReset("library-calls", [] { ClearLibraryCalls(); });
        return r;
    }();
    return *record;
}

}  // namespace

void RecordCall(std::string entry) {
    if (!hostce::InProcessRecords()) return;
    auto& r = TheRecord();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.calls.push_back(std::move(entry));
}

std::vector<std::string> LibraryCalls() {
    auto& r = TheRecord();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.calls;
}

void ClearLibraryCalls() {
    auto& r = TheRecord();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.calls.clear();
}

std::string HexBytes(const uint8_t* bytes, std::size_t count) {
    if (!bytes) return "0";
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ' ';
        // High half first: 0xA0 gives 'A' from 10, then '0'. A count of zero gives "[]".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text + "]";
}

}  // namespace device
