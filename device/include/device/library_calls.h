// The record of every call into the simulated libraries: the reader library (SkyeTek_*), the
// device support library (CV*) and KernelIoControl, in the order made, by every thread of
// this process, faulted calls included.
//
// Each entry is the call's name and arguments as text, e.g.
//   SkyeTek_CreateDevice("COM3:")            SkyeTek_SetSerialOptions(dev1, 38400, 8, 1, 0)
//   SkyeTek_SetSystemParameter(rdr1, 18, [A0])   SkyeTek_FreeData(data2)
//   SkyeTek_GetTags(rdr2, 0)   SkyeTek_FreeTags(rdr2, tags1, 1)   CVSetLEDStatusEx(4, 4)
//   CVGetI2CRegister([20 00 00], 3)   CVGetGPIO(1)   KernelIoControl(0x01013FA4, [72], 1)
// Handles and handed-out objects are named by kind and creation order in this process (dev1,
// rdr1, data1, text1, tags1); 0 is a null handle or pointer, and an object this process never
// handed out (or already freed) shows as "?". Records passed in show their bytes in hex.
// Cleared by hostce::ResetHostState. Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace device {

std::vector<std::string> LibraryCalls();
void ClearLibraryCalls();

}  // namespace device
