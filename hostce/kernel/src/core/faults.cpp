// Per-process table of armed faults.
#include "hostce/faults.h"

#include <map>
#include <mutex>

#include "hostce/device_dir.h"

namespace hostce {
namespace {

// Decides by name whether a call should be made to fail. InjectFault arms an entry, ShouldFail
// uses up its skips and then its failures, and FaultsFired reports how often it struck. A mutex
// guards both maps, and a host reset empties them.
struct FaultTable {
    std::mutex mutex;
    std::map<std::string, Fault, std::less<>> armed;
    std::map<std::string, int, std::less<>> fired;
};

FaultTable& Faults() {
    static FaultTable* table = [] {
        auto* t = new FaultTable;
        RegisterHostReset("faults", [] { ClearFaults(); });
        return t;
    }();
    return *table;
}

}  // namespace

void InjectFault(const std::string& name, uint32_t error, int times, int skip) {
    auto& t = Faults();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Arming a name again replaces its remaining skips and failures but keeps its fired count.
    t.armed[name] = Fault{error, times, skip};
}

void ClearFault(const std::string& name) {
    auto& t = Faults();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.armed.erase(name);
}

void ClearFaults() {
    auto& t = Faults();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.armed.clear();
    t.fired.clear();
}

bool ShouldFail(const char* name, uint32_t* error) {
    auto& t = Faults();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.armed.find(std::string_view(name));
    if (it == t.armed.end()) return false;
    Fault& f = it->second;
    // Skips are spent first: with skip 1 and times 2, call one passes, calls two and three fail,
    // and later calls pass.
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    if (f.remaining == 0) return false;
    // A negative count is not decremented, so the fault keeps firing until cleared.
    if (f.remaining > 0) --f.remaining;
    if (error) *error = f.error;
    ++t.fired[it->first];
    return true;
}

int FaultsFired(const std::string& name) {
    auto& t = Faults();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.fired.find(name);
    return it == t.fired.end() ? 0 : it->second;
}

}  // namespace hostce
