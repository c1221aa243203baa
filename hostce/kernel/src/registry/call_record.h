// The process's record of registry calls (see hostce/registry_tools.h), fed by the Reg* calls.
#pragma once

#include <string>

#include "hostce/registry_tools.h"

namespace hostce::registry {

bool RecordingCalls();
void RecordCall(const char* call, std::string key, std::string value, long result);

}  // namespace hostce::registry
