// Message boxes of every program of the device, shown and answered or still open, as the
// emulator prints them.
#pragma once

#include <optional>
#include <string>

#include "hostce/window.h"
#include "json.h"

namespace emulator {

Json BoxJson(const hostce::window::DeviceMessageBox& box);
// The box program `pid` opened from box record `from` on and has not answered yet, if any.
std::optional<Json> OpenBoxSince(int pid, size_t from);
// Whether box `hwnd` (a handle as the screen writes it) of program `pid` is still open among the
// box records before `from`.
bool OpenBefore(int pid, const std::string& hwnd, size_t from);
std::string BoxLine(const hostce::window::DeviceMessageBox& box);
// The name of an answer (IDOK -> "OK").
std::string AnswerName(int answer);
// IDOK.. from "OK", "YES", "NO", "CANCEL" (any case); 0 for others.
int AnswerFromName(std::string name);

}  // namespace emulator
