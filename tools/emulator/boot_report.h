// What a boot did, as the emulator reports it, and the home screen it started.
#pragma once

#include <optional>

#include "cli.h"
#include "device/boot.h"
#include "home_screen_view.h"

namespace emulator {

// Reports the boot as "boot" (its number, whether the serial driver came up, each program it
// started or could not start) and follows what it started: a Tagwright until it is up (or waits
// in a box, or ends), the home screen until it has read its entries.
void ReportBoot(const device::boot::BootRecord& boot, Report& report);

// The home screen's view once it has taken every "REVOZO_RELOAD" set so far: that of `pid` (a
// home screen just started, which has yet to publish), else of the running one. None when
// there is no such home screen. CommandError when it does not catch up in time.
std::optional<home_screen::View> SettledHomeScreen(std::optional<int> pid = std::nullopt);

}  // namespace emulator
