// REVozo: the maker's home screen, as a stand-in. It holds "REVOZO_RELOAD" open from its start,
// reads its four "App%u" entries under HKLM "Software\\Corvane\\REVozo\\Apps" at its start and
// again on each signal, counts the signals, and publishes what it shows
// (home_screen_view.h). It ends when its device directory disappears.
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <windows.h>

#include "home_screen_view.h"
#include "hostce/device_dir.h"
#include "hostce/kernel.h"
#include "hostce/process_identity.h"
#include "hostce/registry_tools.h"

namespace {

constexpr DWORD kPollMs = 200;  // how often it looks whether its device is still there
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
    std::filesystem::path device = hostce::DeviceDir();
    home_screen::View view;
    view.pid = int(getpid());
    view.start_time = hostce::ProcessStartTime(view.pid).value_or(0);
    view.sets_at_start = view.sets_seen = SetsSoFar();
    ReadEntries(&view);
    home_screen::Publish(view);
    for (;;) {
        DWORD woke = WaitForSingleObject(reload, kPollMs);
        // Gone with its device: ends at once, touching nothing that would make the directory again.
        if (!std::filesystem::exists(device)) std::_Exit(0);
        if (woke != WAIT_OBJECT_0) continue;
        view.sets_seen = SetsSoFar();
        ++view.reloads;
        ReadEntries(&view);
        home_screen::Publish(view);
    }
}
