// The CAB installer stand-in's record of its steps: one line per step, appended to the
// device's "installer.log" the moment the step is taken, so that the record shows how far an
// installation got even when a reset ended it half-way. Any process may read it.
#pragma once

#include <string>
#include <vector>

namespace installer {

// A program a hook started is the step kStartedProgram, its pid, a space and its CE path.
inline const std::string kStartedProgram = "started program ";

void LogStep(const std::string& line);
// Every line of the record, oldest first.
std::vector<std::string> LoggedSteps();

}  // namespace installer
