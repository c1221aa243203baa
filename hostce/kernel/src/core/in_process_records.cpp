// Whether this process keeps the records that in-process tests read.
#include <atomic>

#include "hostce/process.h"

namespace hostce {
namespace {

std::atomic<bool> g_keep{true};

}  // namespace

void SetInProcessRecords(bool keep) { g_keep.store(keep, std::memory_order_relaxed); }

bool InProcessRecords() { return g_keep.load(std::memory_order_relaxed); }

}  // namespace hostce
