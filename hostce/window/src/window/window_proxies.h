// Handles of other programs' windows (FindWindowW across the device's programs), and the
// requests through which this program's windows are raised and given keys by the others.
//
// A proxy stands for (process, window handle in that process). Proxy values come from their own
// range, far above any real window handle (those count up from 0x10000), keep the low bit
// clear (SetForegroundWindow's flag) and are never given to a different window. Other programs'
// windows are found in the device's window directory; SetForegroundWindow on a proxy and keys
// for another program's window are requests to that program, answered on its own thread.
#pragma once

#include <cstdint>

#include "ce/window.h"

namespace hostce::win {

constexpr uintptr_t kFirstProxyHandle = 0x7F000000;

bool IsProxyHandle(HWND hwnd);
// The frontmost top-level window of another program of the device with that class and title
// (either may be null: any; compared without case) as a proxy, or null.
HWND FindRemoteWindow(LPCWSTR class_name, LPCWSTR title);
// The window still exists in its program.
BOOL RemoteIsWindow(HWND proxy);
// SetForegroundWindow in the window's program; `hwnd` may carry the low bit.
BOOL RemoteSetForeground(HWND hwnd);
// The key goes to window `hwnd` of program (pid, start_time), as if it were in front there.
void RemoteKey(int pid, uint64_t start_time, uintptr_t hwnd, uint8_t vk, bool up);

// Starts answering the other programs' requests (idempotent).
void AnswerOtherPrograms();

}  // namespace hostce::win
