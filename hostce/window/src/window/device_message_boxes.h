// The device-wide record of message boxes (hostce::window::DeviceMessageBoxes): each process
// appends the boxes it shows and their answers to the device's "message-boxes" file.
#pragma once

#include "hostce/window.h"

namespace hostce::win {

void RecordBoxShown(const hostce::window::MessageBoxRecord& record);
void RecordBoxAnswered(HWND box, int answer);

}  // namespace hostce::win
