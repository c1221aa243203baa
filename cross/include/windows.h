// The cross build's windows.h: mingw-w64's, then the CE declarations it lacks.
//
// Where CE's call has another shape than the desktop's under the same name, the desktop
// declaration is set aside under another name while its header is read, and
// ce_declarations.h declares CE's.
#pragma once
#pragma GCC system_header

#define CreateProcessW desktop_CreateProcessW
#define TerminateProcess desktop_TerminateProcess
#define SetSystemPowerState desktop_SetSystemPowerState
#include_next <windows.h>
#undef CreateProcessW
#undef TerminateProcess
#undef SetSystemPowerState

// The resource compiler reads only the constants.
#ifndef RC_INVOKED
#include "ce_declarations.h"
#endif
