// The host process of a device program: its module handle, what the process entry does, and
// the DLLs that turned their thread notifications off.
//
// A program links the static library hostce_winmain, whose main():
//  - arms the faults listed in TAGWRIGHT_FAULTS (see hostce/faults.h), so that a test can make a
//    platform call fail inside a program it starts;
//  - joins its arguments with single spaces into the WCHAR command line;
//  - records the run's start in the device's program record (hostce/program_record.h; the name
//    is the file name of argv[0]), calls WinMain(kMainModule, NULL, command line,
//    SW_SHOWNORMAL), records its result as the run's end and exits with it (Linux keeps the
//    low 8 bits of it).
#pragma once

#include <vector>

#include "ce/base.h"

namespace hostce {

// The instance handle WinMain receives: the program's own module, whose resources are the ones
// embedded in the program.
inline const HINSTANCE kMainModule = reinterpret_cast<HINSTANCE>(uintptr_t(0x00010000));

// The modules this process passed to DisableThreadLibraryCalls, in call order (cleared by
// ResetHostState).
std::vector<HMODULE> ThreadCallsDisabledModules();

}  // namespace hostce
