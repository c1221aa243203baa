// Decoding device-independent bitmaps, and resizing them.
#include <bit>

#include "gdi_objects.h"

namespace hostce {
namespace {

// Turns the bytes of a packed bitmap (header, optional masks, palette, rows) into 0x00RRGGBB
// pixels stored from the top, and resizes such images. DecodeDib moves one offset, table, past
// each part it accepts, so the parts must be handled in file order before the rows are located.
// Malformed input gives nullopt, not a partial image. For an icon the one-bit mask behind the
// colour rows fills the transparency, which ScaleImage carries along.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr int kMaxSide = 4096;  // far beyond any screen of the device; bounds the allocation

struct Header {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
    uint32_t colors_used = 0;
};

// One channel of a bit field mask, scaled to 0..255.
uint32_t Channel(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    // Shifts the field down to bit 0, then stretches its range to 0..255. With mask 0x7C00 the
    // shift is 10 and max is 31, so a field of 16 gives 16 * 255 / 31 = 131 and 31 gives 255.
    int shift = std::countr_zero(mask);
    uint32_t max = mask >> shift;
    return ((value & mask) >> shift) * 255 / max;
}

// Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, which take 8 words or
// 32 bytes.
size_t Stride(int width, int bits) { return ((size_t(width) * size_t(bits) + 31) / 32) * 4; }

}  // namespace

std::optional<Image> DecodeDib(Bytes dib, bool icon) {
    ByteCursor cursor(dib);
    Header h;
    h.size = cursor.U32();
    h.width = cursor.I32();
    h.height = cursor.I32();
    h.planes = cursor.U16();
    h.bits = cursor.U16();
    h.compression = cursor.U32();
    cursor.Skip(12);  // image size, resolution
    h.colors_used = cursor.U32();
    if (!cursor.ok() || h.size < 40 || h.size > dib.size() || h.planes != 1) return std::nullopt;

    bool top_down = h.height < 0;
    // Widened before negating, because the lowest int32_t has no positive counterpart in 32 bits.
    int64_t rows = top_down ? -int64_t(h.height) : h.height;
    // An icon's height counts its colour rows and its mask rows together, so a stored 64 means 32
    // visible rows.
    if (icon) {
        if (top_down || rows % 2 != 0) return std::nullopt;
        rows /= 2;
    }
    if (h.width <= 0 || h.width > kMaxSide || rows <= 0 || rows > kMaxSide) return std::nullopt;
    int width = h.width, height = int(rows);

    // Colour masks follow a 40-byte header with BI_BITFIELDS; larger headers hold them inside.
    uint32_t masks[3] = {0, 0, 0};
    size_t table = h.size;
    if (h.compression == kBiBitfields) {
        if (h.bits != 16 && h.bits != 32) return std::nullopt;
        // The masks sit at offset 40 in either case, but only behind a 40-byte header do they push
        // the palette or pixels back by 12 bytes.
        ByteCursor m(dib, 40);
        for (auto& mask : masks) mask = m.U32();
        if (!m.ok()) return std::nullopt;
        if (h.size == 40) table += 12;
    } else if (h.compression == kBiRgb) {
        if (h.bits == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        if (h.bits == 32 || h.bits == 24) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    } else {
        return std::nullopt;
    }

    std::vector<uint32_t> palette;
    switch (h.bits) {
        case 1: case 4: case 8: {
            uint32_t max = 1u << h.bits;
            // Zero colours used means a full palette, 16 entries at 4 bits. Larger counts are
            // refused before the loop, which bounds it to 256 entries.
            uint32_t count = h.colors_used ? h.colors_used : max;
            if (count > max) return std::nullopt;
            ByteCursor p(dib, table);
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t bgr = p.U32();
                palette.push_back(bgr & 0xFFFFFF);
            }
            if (!p.ok()) return std::nullopt;
            table += size_t(count) * 4;
            break;
        }
        case 16: case 24: case 32:
            break;
        default:
            return std::nullopt;
    }

    size_t stride = Stride(width, h.bits);
    size_t mask_stride = Stride(width, 1);
    // This one check covers every row read below; kMaxSide keeps the product small enough not to
    // overflow.
    if (!InBounds(dib, table, stride * size_t(height))) return std::nullopt;
    if (icon && !InBounds(dib, table + stride * size_t(height), mask_stride * size_t(height))) return std::nullopt;

    Image image;
    image.width = width;
    image.height = height;
    image.bits_per_pixel = h.bits;
    image.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // A positive height stores the bottom row first: of 3 rows, y = 0 reads stored row 2.
        int stored_row = top_down ? y : height - 1 - y;
        const uint8_t* row = dib.data() + table + stride * size_t(stored_row);
        for (int x = 0; x < width; ++x) {
            uint32_t rgb = 0;
            switch (h.bits) {
                case 1: case 4: case 8: {
                    size_t bit = size_t(x) * h.bits;
                    // The leftmost pixel is in the high bits. At 4 bits, x = 2 starts at bit 8 and
                    // takes the upper half of byte 1 (shift 4), x = 3 the lower half (shift 0).
                    uint32_t index = (row[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
                    // A palette may be shorter than the index range, so each index is tested.
                    if (index >= palette.size()) return std::nullopt;
                    rgb = palette[index];
                    break;
                }
                case 16: {
                    uint32_t v = LoadU16(row + size_t(x) * 2);
                    rgb = Channel(v, masks[0]) << 16 | Channel(v, masks[1]) << 8 | Channel(v, masks[2]);
                    break;
                }
                case 24: {
                    const uint8_t* p = row + size_t(x) * 3;
                    rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                    break;
                }
                case 32: {
                    uint32_t v = LoadU32(row + size_t(x) * 4);
                    rgb = Channel(v, masks[0]) << 16 | Channel(v, masks[1]) << 8 | Channel(v, masks[2]);
                    break;
                }
            }
            image.pixels[size_t(y) * size_t(width) + size_t(x)] = rgb;
        }
    }
    if (icon) {
        image.transparent.resize(image.pixels.size());
        const uint8_t* mask = dib.data() + table + stride * size_t(height);
        for (int y = 0; y < height; ++y) {
            // Always bottom-up, since top-down icons were refused above.
            const uint8_t* row = mask + mask_stride * size_t(height - 1 - y);
            for (int x = 0; x < width; ++x)
                image.transparent[size_t(y) * size_t(width) + size_t(x)] = (row[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return image;
}

Image ScaleImage(const Image& image, int width, int height) {
    if (width == image.width && height == image.height) return image;
    Image scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.bits_per_pixel = image.bits_per_pixel;
    scaled.pixels.resize(size_t(width) * size_t(height));
    if (!image.transparent.empty()) scaled.transparent.resize(scaled.pixels.size());
    for (int y = 0; y < height; ++y) {
        // Nearest pixel by truncation, always below the source height: from 2 rows to 4, y = 0..3
        // reads rows 0, 0, 1, 1.
        size_t sy = size_t(y) * size_t(image.height) / size_t(height);
        for (int x = 0; x < width; ++x) {
            size_t sx = size_t(x) * size_t(image.width) / size_t(width);
            size_t from = sy * size_t(image.width) + sx, to = size_t(y) * size_t(width) + size_t(x);
            scaled.pixels[to] = image.pixels[from];
            if (!image.transparent.empty()) scaled.transparent[to] = image.transparent[from];
        }
    }
    return scaled;
}

}  // namespace hostce
