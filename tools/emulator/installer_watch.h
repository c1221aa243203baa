// Following the CAB installer stand-in through an installation or a removal: until its flow
// ends (done, cancelled, or ended by the device's reset) or one of its hooks waits in a message
// box.
#pragma once

#include <cstdint>
#include <optional>

#include "cli.h"

namespace emulator {

// Where the device's records stand before the installer goes on, so that the report holds only
// what happened after.
struct InstallerMarks {
    size_t steps = 0;
    size_t boxes = 0;
    size_t debug = 0;
    uint32_t boots = 0;
};
InstallerMarks MarkInstallerRecords();

// Follows the installer (pid) from `marks` on. A box that offers `answer` (IDYES, ...) is
// answered and the flow goes on; any other box ends the follow with the box reported, to be
// answered by the answer command. Reports the installer's steps, the boxes its hooks showed,
// its debug lines, how it ended, and then the boot its reset caused or the Tagwright its
// installation started, and waits for the home screen to take its signals.
void FollowInstaller(int pid, const InstallerMarks& marks, std::optional<int> answer, Report& report);

}  // namespace emulator
