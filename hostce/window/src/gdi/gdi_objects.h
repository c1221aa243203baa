// GDI objects inside the host: decoded images and the table that hands out their handles.
// Internal to hostce (the resource loader makes bitmaps and icons through it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ce/base.h"
#include "resource/byte_reader.h"

namespace hostce {

struct Image {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB, rows from the top
    std::vector<bool> transparent;  // icons only: per pixel, from the mask
};

// Decodes a DIB as stored in RT_BITMAP and RT_ICON resources: a BITMAPINFOHEADER, the colour
// table, the rows; for an icon the header's height counts the colour rows and the 1-bit mask
// rows that follow them. 1, 4, 8, 16, 24 and 32 bits a pixel, uncompressed (16 and 32 also
// with bit field masks). nullopt for anything malformed, truncated or unsupported.
std::optional<Image> DecodeDib(Bytes dib, bool icon);

// The image resized to width x height by nearest pixel (the same image when the size holds).
Image ScaleImage(const Image& image, int width, int height);

HBITMAP NewBitmap(Image image);
HICON NewIcon(Image image);

// Shared icons (LoadIconW, LR_SHARED) are made once per key and never freed by the program.
HICON FindSharedIcon(const std::string& key);
HICON AddSharedIcon(const std::string& key, Image image);

}  // namespace hostce
