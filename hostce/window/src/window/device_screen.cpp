// The device's screen size and orientation, kept in the device directory ("screen") so that
// every program of the device starts with the screen as the last one (or a tool) left it.
#include <cstdio>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include "hostce/device_dir.h"
#include "hostce/window.h"

namespace hostce::window {
namespace {

std::filesystem::path ScreenFile() { return DevicePath("screen"); }

}  // namespace

ScreenSize DeviceScreen() {
    std::ifstream in(ScreenFile());
    ScreenSize size;
    int w = 0, h = 0;
    if (in >> w >> h && w > 0 && h > 0) size = ScreenSize{w, h};
    return size;
}

void SetDeviceScreen(int width, int height) {
    // Written aside and renamed into place, so a starting program never reads half of it.
    auto file = ScreenFile();
    auto pending = file;
    pending += "." + std::to_string(::getpid());
    {
        std::ofstream out(pending, std::ios::trunc);
        out << width << ' ' << height << '\n';
    }
    std::error_code ec;
    std::filesystem::rename(pending, file, ec);
    if (ec) std::fprintf(stderr, "hostce: cannot write %s: %s\n", file.c_str(), ec.message().c_str());
}

void TurnDeviceScreen() {
    ScreenSize size = DeviceScreen();
    SetDeviceScreen(size.height, size.width);
}

}  // namespace hostce::window
