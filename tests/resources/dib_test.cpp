// Decoding device-independent bitmaps: every depth the decoder takes, and malformed headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdi/gdi_objects.h"

namespace {

using Row = std::vector<uint8_t>;

// The defaults describe a 2 x 2, 24-bit, uncompressed bitmap with no rows, so a test sets just the
// fields its case is about. Nothing here is checked for consistency, which lets the malformed
// cases contradict themselves.
struct DibSpec {
    int width = 2;
    int height = 2;  // negative: rows stored from the top
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t header_size = 40;
    uint32_t colors_used = 0;
    std::vector<uint32_t> extra;  // colour table or bit field masks, as 32-bit words
    std::vector<Row> rows;        // stored order, each padded to 4 bytes here
};

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Lays out a 40-byte BITMAPINFOHEADER, then the extra words, then the rows, all little-endian. The
// size, resolution and important-colour fields are written as zero.
std::vector<uint8_t> Build(const DibSpec& s) {
    std::vector<uint8_t> out;
    Put32(out, s.header_size);
    Put32(out, uint32_t(s.width));
    // A negative height goes through the cast as two's complement: -2 is stored as FE FF FF FF.
    Put32(out, uint32_t(s.height));
    // Only the low byte is kept, with a zero high byte after it, so planes and bits must stay
    // below 256.
    out.push_back(uint8_t(s.planes));
    out.push_back(0);
    out.push_back(uint8_t(s.bits));
    out.push_back(0);
    Put32(out, s.compression);
    for (int i = 0; i < 3; ++i) Put32(out, 0);
    Put32(out, s.colors_used);
    Put32(out, 0);
    // A declared size below 40 still gets all 40 bytes, so a short-header case is wrong in its
    // size field alone. A larger one is filled up with zeros.
    out.resize(s.header_size >= 40 ? s.header_size : 40);
    for (uint32_t word : s.extra) Put32(out, word);
    // Each row is copied, because the padding is added to it and the spec is const.
    for (Row row : s.rows) {
        while (row.size() % 4) row.push_back(0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;
const std::vector<uint32_t> kQuad = {kRed, kGreen, kBlue, kWhite};  // top row red, green; bottom blue, white
// Put32 writes 0x00FF0000 as 00 00 FF 00, which is the blue, green, red, reserved order of a table
// entry. The words therefore read the same as the 0xRRGGBB pixels expected.
const std::vector<uint32_t> kPalette = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};  // as RGBQUAD words

// Rows: what is stored, the DIB, the pixels expected from the top.
struct DecodeRow {
    const char* what;
    DibSpec spec;
    std::vector<uint32_t> expected;
};

std::vector<DecodeRow> DecodeRows() {
    std::vector<DecodeRow> rows;
    DibSpec s;
    // Pixels are stored blue, green, red: FF 00 00 is blue and 00 00 FF is red. These six bytes a
    // row gain two of padding in Build, so a decoder that ignores the padding misreads the second
    // row.
    s.rows = {{0xFF, 0, 0, 0xFF, 0xFF, 0xFF}, {0, 0, 0xFF, 0, 0xFF, 0}};  // bottom row first
    rows.push_back({"24-bit from the bottom", s, kQuad});
    s.height = -2;
    // The earlier case holds its own copy of the spec, so swapping here leaves it alone. With the
    // rows swapped and the height negative, the picture is the same.
    std::swap(s.rows[0], s.rows[1]);
    rows.push_back({"24-bit from the top", s, kQuad});

    DibSpec x32;
    x32.bits = 32;
    x32.rows = {{0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0}};
    rows.push_back({"32-bit", x32, kQuad});

    DibSpec x555;
    x555.bits = 16;
    // The little-endian pixels are 0x001F, 0x7FFF, 0x7C00 and 0x03E0. A full 5-bit channel, 31,
    // has to widen to 255 to match kQuad, not to 248.
    x555.rows = {{0x1F, 0x00, 0xFF, 0x7F}, {0x00, 0x7C, 0xE0, 0x03}};
    rows.push_back({"16-bit 5-5-5", x555, kQuad});

    DibSpec x565 = x555;
    x565.compression = 3;
    // Red, green and blue masks directly follow the header. Green has six bits here, so white is
    // 0xFFFF rather than 0x7FFF.
    x565.extra = {0xF800, 0x07E0, 0x001F};
    x565.rows = {{0x1F, 0x00, 0xFF, 0xFF}, {0x00, 0xF8, 0xE0, 0x07}};
    rows.push_back({"16-bit 5-6-5 bit fields", x565, kQuad});

    DibSpec x8;
    x8.bits = 8;
    x8.extra = kPalette;
    // Four entries put the pixels at offset 40 + 4 * 4 = 56. A decoder that assumed 256 entries
    // would look beyond the data.
    x8.colors_used = 4;
    x8.rows = {{2, 3}, {0, 1}};
    rows.push_back({"8-bit with a 4-colour table", x8, kQuad});

    DibSpec x4 = x8;
    x4.bits = 4;
    x4.colors_used = 0;  // the full 16-entry table
    // Zero colours used means 2^4 = 16 entries, so the table is filled up to that length;
    // otherwise the rows would be taken for table entries.
    x4.extra.resize(16, 0);
    // The high half of a byte is the left pixel: 0x23 is entry 2 then 3, blue then white.
    x4.rows = {{0x23}, {0x01}};
    rows.push_back({"4-bit", x4, kQuad});

    DibSpec x1;
    x1.bits = 1;
    x1.extra = {0x000000, 0xFFFFFF};
    // The highest bit is the leftmost pixel. 0x80 gives white, black for the bottom row and 0x40
    // gives black, white for the top one.
    x1.rows = {{0x80}, {0x40}};
    rows.push_back({"1-bit", x1, {kBlack, kWhite, kWhite, kBlack}});
    return rows;
}

TEST(Dib, DecodesEveryDepthToTheSamePixels) {
    for (const auto& row : DecodeRows()) {
        SCOPED_TRACE(row.what);
        auto bytes = Build(row.spec);
        auto image = hostce::DecodeDib(hostce::Bytes(bytes), false);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 2);
        EXPECT_EQ(image->height, 2);
        // The depth reported is that of the source, although the pixels come out as 0xRRGGBB words
        // at every depth.
        EXPECT_EQ(image->bits_per_pixel, row.spec.bits);
        EXPECT_EQ(image->pixels, row.expected);
        EXPECT_TRUE(image->transparent.empty());
    }
}

TEST(Dib, IconsSplitTheirHeightBetweenColourAndMask) {
    DibSpec icon;
    // An icon's header counts colour and mask rows together, so 4 stands for a 2-pixel-high image.
    icon.height = 4;
    // Colour rows from the bottom, then mask rows from the bottom: the top-left pixel and the
    // bottom-right one are clear.
    icon.rows = {{0xFF, 0, 0, 0xFF, 0xFF, 0xFF}, {0, 0, 0xFF, 0, 0xFF, 0}, {0x40}, {0x80}};
    auto bytes = Build(icon);
    auto image = hostce::DecodeDib(hostce::Bytes(bytes), true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pixels, kQuad);
    EXPECT_EQ(image->transparent, (std::vector<bool>{true, false, false, true}));
    // Without its mask the icon is malformed.
    bytes.resize(bytes.size() - 8);
    // Each mask row is 4 bytes with its padding, so the 8 bytes cut are exactly the mask, while
    // the header still promises 4 rows.
    EXPECT_FALSE(hostce::DecodeDib(hostce::Bytes(bytes), true));
}

TEST(Dib, MalformedOrUnsupportedHeadersAreRejected) {
    DibSpec good;
    good.rows = {{0xFF, 0, 0, 0xFF, 0xFF, 0xFF}, {0, 0, 0xFF, 0, 0xFF, 0}};
    // Rows: what is wrong, and the change to a good 2 x 2 24-bit DIB.
    struct Row {
        const char* what;
        void (*change)(DibSpec&);
    };
    const Row rows[] = {
        {"a short header", [](DibSpec& s) { s.header_size = 12; }},
        {"two planes", [](DibSpec& s) { s.planes = 2; }},
        {"no width", [](DibSpec& s) { s.width = 0; }},
        {"no height", [](DibSpec& s) { s.height = 0; }},
        {"a width too large to be real", [](DibSpec& s) { s.width = 100000; }},
        {"7 bits a pixel", [](DibSpec& s) { s.bits = 7; }},
        {"run-length compression", [](DibSpec& s) { s.compression = 1; }},
        {"bit fields on 24 bits", [](DibSpec& s) { s.compression = 3; }},
        {"a missing row", [](DibSpec& s) { s.rows.pop_back(); }},
        {"a colour table larger than the depth allows", [](DibSpec& s) { s.bits = 1; s.colors_used = 3; }},
        {"a colour table cut short", [](DibSpec& s) { s.bits = 8; s.colors_used = 200; }},
    };
    for (const auto& row : rows) {
        // Starting from a fresh copy keeps one row's damage out of the next, so every rejection is
        // tested against an otherwise good spec.
        DibSpec s = good;
        row.change(s);
        auto bytes = Build(s);
        EXPECT_FALSE(hostce::DecodeDib(hostce::Bytes(bytes), false)) << row.what;
    }
    EXPECT_FALSE(hostce::DecodeDib(hostce::Bytes(), false));
}

}  // namespace
