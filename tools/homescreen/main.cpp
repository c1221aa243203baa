// REVozo: the maker's home screen, as a stand-in. It holds "REVOZO_RELOAD" open from its start,
// reads its four "App%u" entries under HKLM "Software\\Corvane\\REVozo\\Apps" at its start and
// again on each signal, counts the signals, and publishes what it shows
// (home_screen_view.h). Like every program of the handheld, it ends when its device directory
// disappears.
#include <strings.h>
#include <unistd.h>

#include <string>

#include <windows.h>

#include "home_screen_view.h"
#include "hostce/kernel.h"
#include "hostce/process_identity.h"
#include "hostce/registry_tools.h"

namespace {

constexpr char16_t kReloadEvent[] = u"REVOZO_RELOAD";

void ReadEntries(home_screen::View* view) {
    view->entries = {};
    auto apps = hostce::registry::Snapshot(HKEY_LOCAL_MACHINE, "Software\\Corvane\\REVozo\\Apps");
    if (!apps) return;
    for (const auto& value : apps->front().values)
        for (int i = 0; i < home_screen::kEntries; ++i)
            if (strcasecmp(value.name.c_str(), ("App" + std::to_string(i + 1)).c_str()) == 0)
                view->entries[size_t(i)] = hostce::registry::StringData(value.data);
}

uint32_t SetsSoFar() {
    auto event = hostce::kernel::FindEvent(kReloadEvent);
    return event ? event->sets : 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    HANDLE reload = CreateEventW(NULL, FALSE, FALSE, kReloadEvent);
    if (!reload) return 1;
    home_screen::View view;
    view.pid = int(getpid());
    view.start_time = hostce::ProcessStartTime(view.pid).value_or(0);
    view.sets_at_start = view.sets_seen = SetsSoFar();
    ReadEntries(&view);
    home_screen::Publish(view);
    for (;;) {
        if (WaitForSingleObject(reload, INFINITE) != WAIT_OBJECT_0) return 1;
        view.sets_seen = SetsSoFar();
        ++view.reloads;
        ReadEntries(&view);
        home_screen::Publish(view);
    }
}
