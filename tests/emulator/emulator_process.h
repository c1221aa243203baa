// Runs the built tagwright-emu as a separate process on the test's device directory, with
// --json, and reads its one JSON document.
#pragma once

#include <string>
#include <vector>

#include "json.h"

namespace emulator_test {

struct EmuRun {
    int status = -1;     // exit status
    std::string output;  // standard output
    std::string errors;  // standard error
    emulator::Json json; // the parsed document (null when the output was not JSON)
};

// tagwright-emu --device <the test's device> --json <args...>
EmuRun Emu(const std::vector<std::string>& args);

// Prints a run for a failure message.
std::string Describe(const EmuRun& run);

}  // namespace emulator_test
