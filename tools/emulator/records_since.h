// The device's records since a mark, as commands report them: the message boxes a program
// showed and the debug lines written meanwhile.
#pragma once

#include <string>

#include "cli.h"

namespace emulator {

// The boxes program `pid` showed from box record `from` on, as "boxes" and one line each
// after `intro`.
void ReportBoxesSince(int pid, size_t from, const std::string& intro, Report& report);
// The debug lines of program `pid` from line `from` on, as "debug" and one line each.
void ReportDebugSince(int pid, size_t from, Report& report);

}  // namespace emulator
