// The programs a boot starts: the "Init" launch list, then the start-up folder's shortcuts.
#pragma once

#include <vector>

#include "device/boot.h"

namespace device::boot {

std::vector<ProgramToStart> StartupPrograms();

}  // namespace device::boot
