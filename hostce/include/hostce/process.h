// The host process as the platform sees it: the program's own module handle.
#pragma once

#include "ce/base.h"

namespace hostce { inline const HINSTANCE kMainModule = reinterpret_cast<HINSTANCE>(0x00010000); }
