// The host process of a device program: its module handle, what the process entry does, the
// programs it started, and the DLLs that turned their thread notifications off.
//
// A program links the static library hostce_winmain, whose main():
//  - arms the faults listed in TAGWRIGHT_FAULTS (see hostce/faults.h), so that a test can make a
//    platform call fail inside a program it starts;
//  - watches the device directory: once it is removed or moved away, the program ends at once
//    (exit code 0, no end record), wherever it waits, as everything on a handheld ends with it;
//  - joins its arguments with single spaces into the WCHAR command line;
//  - records the run's start in the device's program record (hostce/program_record.h; the name
//    is the file name of argv[0]), calls WinMain(kMainModule, NULL, command line,
//    SW_SHOWNORMAL), records its result as the run's end and exits with it (Linux keeps the
//    low 8 bits of it).
#pragma once

#include <string>
#include <vector>

#include "ce/base.h"

namespace hostce {

// The instance handle WinMain receives: the program's own module, whose resources are the ones
// embedded in the program.
inline const HINSTANCE kMainModule = reinterpret_cast<HINSTANCE>(uintptr_t(0x00010000));

// The in-process records that tests read (debug lines, sleeps, library calls, beeps) are kept
// by default; a program started as its own process keeps none (its main() turns them off), so
// that its memory stays flat however long it runs. What other processes read of it (the debug
// log, the input stream, the device's records) is not affected.
void SetInProcessRecords(bool keep);
bool InProcessRecords();

// Every CreateProcessW of this process, in call order, failed ones included (cleared by
// ResetHostState).
struct ProcessStart {
    std::u16string image;         // as given
    std::u16string command_line;  // as given; empty for none
    bool started = false;
    int pid = 0;                  // the started process
    DWORD error = 0;              // the last error of a failed start
};
std::vector<ProcessStart> ProcessStarts();

// The modules this process passed to DisableThreadLibraryCalls, in call order (cleared by
// ResetHostState).
std::vector<HMODULE> ThreadCallsDisabledModules();

}  // namespace hostce
