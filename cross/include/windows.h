// The cross build's windows.h: mingw-w64's, then the CE declarations it lacks.
//
// The desktop's SetSystemPowerState takes two BOOLs; CE's takes a state name and flags. The
// desktop declaration is set aside under another name while its header is read, so that
// ce_declarations.h can declare CE's.
#pragma once
#pragma GCC system_header

#define SetSystemPowerState desktop_SetSystemPowerState
#include_next <windows.h>
#undef SetSystemPowerState

// The resource compiler reads only the constants.
#ifndef RC_INVOKED
#include "ce_declarations.h"
#endif
