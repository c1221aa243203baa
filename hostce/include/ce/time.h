// Time: the 32-bit millisecond tick counter, Sleep and the local time.
//
// On the host they come from the host clock (hostce/clock.h), which tests control: GetTickCount
// wraps after 49.7 days like the device's, and a test can move it next to the wrap.
#pragma once

#include "ce/base.h"

EXTERN_C DWORD WINAPI GetTickCount(void);
EXTERN_C void WINAPI Sleep(DWORD dwMilliseconds);
EXTERN_C void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
EXTERN_C void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
