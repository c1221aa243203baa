// The process's automation server (see hostce/remote_automation.h).
#pragma once

namespace hostce::automation {

// Serves this process's automation in the current device from now on (the window system
// calls it for each new window; it starts the server once per device).
void EnsureServing();

}  // namespace hostce::automation
