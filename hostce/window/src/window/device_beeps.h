// The device-wide record of beeps (hostce::window::DeviceBeeps): each process appends its
// MessageBeep calls to the device's "message-beeps" file.
#pragma once

#include "ce/base.h"

namespace hostce::win {

void RecordBeep(UINT type);

}  // namespace hostce::win
