// Follows the scans a button press starts: the listener's "RfidBeginScan" and "RfidEndScan"
// records and the text typed meanwhile.
#pragma once

#include <cstddef>

#include "cli.h"

namespace emulator {

class ScanWatch {
public:
    // Notes where the event record and the input stream stand before the press.
    explicit ScanWatch(int tagwright_pid);
    // Waits (bounded) for the scans the press started to end, then reports them and the text
    // typed since the watch began. A scan that waits in a message box is reported as such.
    void Wait(bool trigger_started, Report& report);

private:
    int pid_;
    size_t events_before_;
    size_t input_before_;
};

// What "RfidEndScan"'s event data says.
const char* OutcomeName(uint32_t data);

}  // namespace emulator
