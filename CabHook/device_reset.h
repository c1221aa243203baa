// The handheld's reset, which brings a switched serial driver up.
#pragma once

// Resets the device at once. On the device the call does not return; should it return, the
// caller goes on.
void ResetDevice(void);
