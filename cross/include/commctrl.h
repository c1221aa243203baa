// The cross build's commctrl.h: mingw-w64's, with CE's InitCommonControlsEx (ce_declarations.h),
// whose parameter is not const on CE.
#pragma once
#pragma GCC system_header

#define InitCommonControlsEx desktop_InitCommonControlsEx
#include_next <commctrl.h>
#undef InitCommonControlsEx

#ifndef RC_INVOKED
#include "ce_declarations.h"
#endif
