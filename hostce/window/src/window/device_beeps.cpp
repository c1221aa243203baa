// Beeps of every program of the device, in a file that outlives the programs.
#include "device_beeps.h"

#include <unistd.h>

#include <cstdlib>

#include "ce/time.h"
#include "hostce/record_fields.h"
#include "hostce/append_file.h"
#include "hostce/device_dir.h"
#include "hostce/process_identity.h"
#include "hostce/window.h"

namespace hostce::win {
namespace {

// Record lines: pid program type tick
std::filesystem::path BeepFile() { return DevicePath("message-beeps"); }

}  // namespace

void RecordBeep(UINT type) {
    AppendToFile(BeepFile(), RecordLine({std::to_string(::getpid()), CurrentProgramName(), std::to_string(type),
                                         std::to_string(GetTickCount())}));
}

}  // namespace hostce::win

namespace hostce::window {

std::vector<DeviceBeep> DeviceBeeps() {
    std::vector<DeviceBeep> beeps;
    for (const auto& f : ParseRecords(ReadWholeFile(hostce::win::BeepFile()))) {
        if (f.size() < 4) continue;
        beeps.push_back(DeviceBeep{std::atoi(f[0].c_str()), f[1], UINT(std::strtoul(f[2].c_str(), nullptr, 10)),
                                   uint32_t(std::strtoul(f[3].c_str(), nullptr, 10))});
    }
    return beeps;
}

}  // namespace hostce::window
