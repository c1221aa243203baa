// Follows the scans of a button press, or of an answer to a scan's message box: what became of
// the trigger, the listener's "RfidBeginScan" and "RfidEndScan" records, the message boxes and
// debug lines of Tagwright, and the text typed meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "cli.h"

namespace emulator {

class ScanWatch {
public:
    // Notes where the records stand before the press or the answer.
    explicit ScanWatch(int tagwright_pid);

    // After a press: follows its trigger. A trigger the scan trigger thread took is followed to
    // its scan's end, or to the message box it waits in; a scan refused while the program is
    // suspended, or a trigger discarded because the thread or the program's user-interface
    // thread was busy with a scan, is reported at once. `decided` runs as soon as the trigger's
    // fate is known (its scan begun, or no scan): from then on another press cannot be mistaken
    // for this one. Reports "outcome" and this press's own scan: its events and the text it typed.
    void WaitForPress(bool trigger_started, Report& report, const std::function<void()>& decided);

    // Triggers set and taken since the watch began.
    struct Triggers {
        uint32_t sets = 0, takes = 0;
    };
    Triggers TriggersSince() const;

    // After an answer: when a scan was under way (begun, not ended), waits for its end (or the
    // next message box) and reports it as a press does; otherwise reports nothing.
    void WaitForScanEnd(Report& report);

private:
    struct Outcome;
    bool ScanUnderWay() const;
    void ReportScans(const Outcome& outcome, Report& report) const;
    void ReportTyped(size_t from, size_t to, Report& report) const;

    int pid_;
    size_t events_before_;
    size_t input_before_;
    size_t boxes_before_;
    size_t log_before_;
    uint32_t trigger_sets_before_;
    uint32_t trigger_takes_before_;
    uint32_t begin_sets_before_;
};

// What "RfidEndScan"'s event data says.
const char* OutcomeName(uint32_t data);

}  // namespace emulator
