// The device's mark that this CAB's installation has ended.
#pragma once

// Writes "CVCabDone" = 1 under "Drivers\\BuiltIn\\NAND_OS", only where that key exists.
void MarkCabDone(void);
