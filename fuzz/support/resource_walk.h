// Reads every resource of a module the way programs do, through the platform calls: the raw
// bytes, each string of a string block, bitmaps, icons, and dialog templates parsed.
#pragma once

#include <windows.h>

#include "resource/resource_index.h"

namespace fuzz {

// `index` is the module's own index, parsed from the same bytes the module holds.
void ReadEveryResource(HMODULE module, const hostce::ResourceIndex& index);

}  // namespace fuzz
