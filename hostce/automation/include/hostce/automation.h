// Automation: the screen's instruments (hostce/instruments.h) as text commands with text
// replies, which the automation server (hostce/remote_automation.h) serves to the device's
// other processes, and the screen as JSON.
#pragma once

#include <string>
#include <string_view>

namespace hostce::automation {

// The screen as JSON: {"screen":{"width":..,"height":..},"windows":[...]} with each window's
// fields as in WindowInfo ("hwnd" and "owner" as hexadecimal strings, "class", "rect" as
// {"left","top","right","bottom"}, "progress" as {"pos","low","high"}, "template" for a
// dialog's template id, "image_handle" as a hexadecimal string, "font" as {"height","weight",
// "italic","face"} or null, "dropped_rect" as a rect, "children").
std::string ScreenJson();

// Commands (handles in hexadecimal as ScreenPicture prints them; ids and indexes decimal):
//   list | json | screen-size | boxes | turn
//   | tap <hwnd> | tap-id <top hwnd> <id> | tap-id <id> (FindControlOnScreen)
//   | pick <hwnd> <index> | pick-id <id> <index>
//   | tab <sheet hwnd> <index> | tab <index> (FindPropertySheet)
//   | ok [<hwnd>] | answer <IDOK..IDNO number> [<box hwnd>]
//   | find-window <class> <title>: FindWindowW among this process's windows; each argument a
//     word, a JSON string, or - for none
//   | foreground <hwnd> [lowbit]: SetForegroundWindow, with the low bit set when asked
//   | is-window <hwnd>
//   | image <image handle>: ImagePixels as "<width> <height> <pixels>", each pixel 8 hex digits
// Replies: the picture for "list", JSON for "json", "<width>x<height>" for "screen-size", the
// box records for "boxes", the handle or "error: no window" for "find-window", "yes" or "no"
// for "is-window", the pixels for "image", else "ok" or "error: <reason>". The commands that
// look a target up themselves (tap-id <id>, pick-id, tab <index>, ok, answer without a box)
// say why they were refused: a reason that starts with "no " ("no such control 1055", "no
// sheet open", "no box open") means this program has no such thing; any other reason ("control
// 1055 is disabled", "list 1402 has no entry 30 (it has 9)") says what stands in its way.
std::string Execute(std::string_view command);

}  // namespace hostce::automation
