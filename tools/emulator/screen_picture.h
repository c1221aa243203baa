// The device's screen as a picture: the running programs' windows (the document of ScreenJson,
// programs.h) drawn with cairo and pango at the screen's real size, as the device shows them:
// the shell's bar with the foreground window's title, then the top-level windows back to front
// (screen_layout.h), each control as its class and styles draw it, with its font, state and
// images. DejaVu Sans stands in for the device's fonts, at the sizes the windows ask for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "json.h"

struct _cairo_surface;

namespace emulator {

// A bitmap's or icon's pixels as the program holds them: 0xAARRGGBB, rows from the top, alpha
// 0 (transparent) or 0xFF.
struct ImagePixels {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};
// The pixels of image handle `image_handle` (as the window tree writes it) of program `pid`;
// null when there are none.
using ImageLookup = std::function<const ImagePixels*(int pid, const std::string& image_handle)>;

// Fetches images from the running programs (automation's "image" command) and keeps them:
// an image handle is never reused by its program. Not thread-safe.
class ProgramImages {
public:
    const ImagePixels* Get(int pid, const std::string& image_handle);
    // Forgets the images of programs that are not in the screen document any more.
    void KeepOnly(const Json& screen);
    ImageLookup Lookup() {
        return [this](int pid, const std::string& handle) { return Get(pid, handle); };
    }

private:
    std::map<std::pair<int, std::string>, ImagePixels> images_;
};

class ScreenPicture {
public:
    ScreenPicture(const Json& screen, const ImageLookup& images);
    ~ScreenPicture();
    ScreenPicture(const ScreenPicture&) = delete;
    ScreenPicture& operator=(const ScreenPicture&) = delete;

    int Width() const;
    int Height() const;
    uint32_t Pixel(int x, int y) const;  // 0x00RRGGBB
    std::string Png() const;
    // False (with the reason in *error) when the file cannot be written.
    bool WritePng(const std::filesystem::path& file, std::string* error) const;

private:
    _cairo_surface* surface_;
};

// The colour of the screen where no window is.
constexpr uint32_t kDesktopColour = 0x1F3B57;

}  // namespace emulator
