// The message loop of the user-interface thread, after a successful start-up.
//
// Contract: runs until the quit message (posted by the shutdown) and returns its code; the
// main status dialog's keyboard handling goes through IsDialogMessage first.
#pragma once

#include <windows.h>

int RunMessageLoop(void);
