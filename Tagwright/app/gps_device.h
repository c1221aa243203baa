// The GPS device handle's opening and closing (g_hGpsDevice), under the GPS lock.
//
// Contract: callers are on the user-interface thread; the GPS lock (InitScanLocks) exists.
// OpenGpsDevice stores the handle, or on failure writes "Tagwright: ERROR opening GPS\r\n"
// and leaves it NULL. CloseGpsDevice closes an open handle and clears it; NULL does nothing.
#pragma once

#include <windows.h>

void OpenGpsDevice(void);
void CloseGpsDevice(void);
