// Handles of other processes' windows (FindWindowW across the device's programs).
//
// A proxy stands for (process, window handle in that process). Proxy values come from their own
// range, far above any real window handle (those count up from 0x10000), keep the low bit
// clear (SetForegroundWindow's flag) and are never given to a different window.
#pragma once

#include "ce/window.h"

namespace hostce::win {

constexpr uintptr_t kFirstProxyHandle = 0x7F000000;

bool IsProxyHandle(HWND hwnd);
// Asks the other serving programs of the device (ascending pid) for a top-level window of
// that class and title; a proxy for the first found, or null.
HWND FindRemoteWindow(LPCWSTR class_name, LPCWSTR title);
// The window still exists in its process.
BOOL RemoteIsWindow(HWND proxy);
// SetForegroundWindow in the window's process; `hwnd` may carry the low bit.
BOOL RemoteSetForeground(HWND hwnd);

}  // namespace hostce::win
