// Host introspection of GDI objects, for the window system (static bitmaps and icons,
// WM_SETFONT), the emulator's screen and tests. Host-only: device code never calls this.
//
// Pixels are 0x00RRGGBB, rows from the top. Descriptions are copies; the handle may be
// deleted afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ce/base.h"

namespace hostce {

// The icon size of the device's screen (SM_CXICON and SM_CYICON), which LoadIconW loads.
constexpr int kSystemIconSize = 64;

enum class GdiKind { kNone, kBitmap, kIcon, kFont, kBrush, kPen };

struct BitmapDescription {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;  // of the image it was made from
    std::vector<uint32_t> pixels;
};

struct IconDescription {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    std::vector<uint32_t> pixels;
    std::vector<bool> transparent;  // per pixel, from the icon's mask
};

struct FontDescription {
    int height = 0;  // LOGFONTW lfHeight: negative for a character height in pixels
    int width = 0;
    int weight = 0;
    bool italic = false;
    bool underline = false;
    uint8_t charset = 0;
    uint8_t pitch_and_family = 0;
    std::u16string face;
};

GdiKind KindOf(HGDIOBJ object);
std::optional<BitmapDescription> DescribeBitmap(HBITMAP bitmap);
std::optional<IconDescription> DescribeIcon(HICON icon);
std::optional<FontDescription> DescribeFont(HFONT font);
std::optional<COLORREF> DescribeBrush(HBRUSH brush);
bool IsStockObject(HGDIOBJ object);

// Objects made and not yet deleted, stock objects and shared icons not counted: a leak check.
size_t LiveGdiObjects();

}  // namespace hostce
