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
// tagwright-emu <words...>, exactly these words.
EmuRun EmuWords(const std::vector<std::string>& words);

// Prints a run for a failure message.
std::string Describe(const EmuRun& run);

// tagwright-emu --device <the test's device> <args...> left running in the background (serve):
// its first line of output is read at start, the rest when it has ended; the destructor ends
// it with SIGTERM.
class EmuInBackground {
public:
    explicit EmuInBackground(const std::vector<std::string>& args);
    ~EmuInBackground();
    const std::string& FirstLine() const { return first_line_; }
    int Pid() const { return pid_; }
    // SIGTERM, then as Wait.
    int Stop();
    // Waits until it has ended by itself: its exit status (-1 when it did not run), with its
    // output after the first line in Rest().
    int Wait();
    const std::string& Rest() const { return rest_; }

private:
    int pid_ = -1;
    int output_ = -1;
    std::string first_line_;
    std::string rest_;
};

}  // namespace emulator_test
