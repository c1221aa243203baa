// Factory programming of the simulated RFID module: its stored defaults, written as a
// programming station would, through the reader library on a powered module.
#pragma once

#include <cstdint>

namespace emulator {

// Stores the region parameters (55, 49, 50, 52, 53) of `region` (1 to 3) as the module's
// defaults and powers the module off again; CommandError when the module does not take them.
void StoreRegionDefaults(uint32_t region);

}  // namespace emulator
