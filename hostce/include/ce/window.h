// Windows, messages, dialogs, controls and message boxes of the simulated device's screen.
// Declarations arrive with the window system.
#pragma once

#include "ce/base.h"
