// The program's bitmaps and icons, as the dialogs load them, and what they show.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "hostce/faults.h"
#include "hostce/gdi.h"
#include "resource.h"

namespace {

// Pixels lie row by row from the top with no padding: in a 211-wide bitmap (105, 8) is index 8 *
// 211 + 105 = 1793. Coordinates are not checked, so they must lie inside the bitmap.
uint32_t At(const hostce::BitmapDescription& b, int x, int y) { return b.pixels[size_t(y) * size_t(b.width) + size_t(x)]; }

// Wants three equal channels strictly between 150 and 250: 0xC0C0C0 passes, while white at 255 and
// dark greys do not.
bool IsGrey(uint32_t rgb) {
    int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    return r == g && g == b && r > 150 && r < 250;
}

// Green is ignored; the low red limit is what keeps grey and white from passing as blue.
bool IsBlue(uint32_t rgb) { return (rgb & 0xFF) > 150 && (rgb >> 16 & 0xFF) < 100; }

// Rows: bitmap, width, height, bits a pixel.
struct BitmapRow {
    UINT id;
    int width, height, bits;
};

const BitmapRow kBitmaps[] = {
    {IDB_SCAN_FAILED, 211, 83, 24},
    {IDB_SCAN_OK, 211, 83, 24},
    {IDB_LOGO, 280, 82, 24},
};

TEST(Bitmaps, EachHasItsSizeAndDepth) {
    for (const auto& row : kBitmaps) {
        SCOPED_TRACE("bitmap " + std::to_string(row.id));
        HBITMAP bitmap = LoadBitmapW(nullptr, MAKEINTRESOURCEW(row.id));
        ASSERT_NE(bitmap, nullptr);
        BITMAP bm{};
        EXPECT_EQ(GetObjectW(bitmap, sizeof bm, &bm), int(sizeof bm));
        // Comparing the four values as vectors shows them all in one failure message.
        EXPECT_EQ((std::vector<int>{bm.bmWidth, bm.bmHeight, bm.bmBitsPixel, bm.bmPlanes}),
                  (std::vector<int>{row.width, row.height, row.bits, 1}));
        auto description = hostce::DescribeBitmap(bitmap);
        ASSERT_TRUE(description);
        // One word a pixel, so 211 x 83 gives 17513, whatever padding the stored rows have.
        EXPECT_EQ(description->pixels.size(), size_t(row.width) * size_t(row.height));
        EXPECT_TRUE(DeleteObject(bitmap));
        // Once deleted, the handle must no longer describe anything.
        EXPECT_FALSE(hostce::DescribeBitmap(bitmap));
    }
    EXPECT_EQ(hostce::LiveGdiObjects(), 0u);
}

TEST(Bitmaps, FeedbackPanelsAreGreyWithABlueSignAtTheLeft) {
    for (UINT id : {IDB_SCAN_OK, IDB_SCAN_FAILED}) {
        SCOPED_TRACE("bitmap " + std::to_string(id));
        HBITMAP bitmap = LoadBitmapW(nullptr, MAKEINTRESOURCEW(id));
        // Takes the description by value, so the pixels belong to the test and not to the handle.
        auto panel = *hostce::DescribeBitmap(bitmap);
        EXPECT_TRUE(IsGrey(At(panel, 105, 8))) << std::hex << At(panel, 105, 8);   // panel above the text
        EXPECT_TRUE(IsGrey(At(panel, 200, 41))) << std::hex << At(panel, 200, 41);  // right end of the panel
        EXPECT_TRUE(IsBlue(At(panel, 24, 41))) << std::hex << At(panel, 24, 41);    // the information sign
        EXPECT_EQ(At(panel, 0, 0), 0xFFFFFFu);                                      // outside the round corner
        DeleteObject(bitmap);
    }
    // The two panels differ only in their words.
    auto ok = *hostce::DescribeBitmap(LoadBitmapW(nullptr, MAKEINTRESOURCEW(IDB_SCAN_OK)));
    auto failed = *hostce::DescribeBitmap(LoadBitmapW(nullptr, MAKEINTRESOURCEW(IDB_SCAN_FAILED)));
    // Compares the 66 leftmost columns over the full height, which take in the blue sign.
    // ASSERT_EQ stops at the first difference instead of reporting up to 5478 of them.
    for (int y = 0; y < 83; ++y)
        for (int x = 0; x < 66; ++x) ASSERT_EQ(At(ok, x, y), At(failed, x, y)) << x << "," << y;
    // Guards against both numbers leading to the same picture, which the loop above would accept.
    EXPECT_NE(ok.pixels, failed.pixels);
}

TEST(Icons, EachIsA64PixelKeyFaceWithClearCorners) {
    for (UINT id : {IDI_TAGWRIGHT, IDI_BUTTON0, IDI_BUTTON1, IDI_BUTTON2, IDI_BUTTON3}) {
        SCOPED_TRACE("icon " + std::to_string(id));
        HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(id));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(id)), icon);  // shared
        auto d = hostce::DescribeIcon(icon);
        ASSERT_TRUE(d);
        EXPECT_EQ((std::vector<int>{d->width, d->height, d->bits_per_pixel}), (std::vector<int>{64, 64, 24}));
        // The mask is indexed like the pixels: 0 is the top-left corner, 4095 the bottom-right
        // one, and 32 * 64 + 32 = 2080 the middle.
        EXPECT_TRUE(d->transparent[0]);
        EXPECT_TRUE(d->transparent[64 * 64 - 1]);
        EXPECT_FALSE(d->transparent[32 * 64 + 32]);
        // A shared icon outlives attempts to destroy it.
        EXPECT_TRUE(DestroyIcon(icon));
        EXPECT_TRUE(hostce::DescribeIcon(icon));
    }
    // Shared icons are still alive here, as the description after DestroyIcon shows, but they do
    // not count as live objects.
    EXPECT_EQ(hostce::LiveGdiObjects(), 0u);
}

TEST(Icons, KeyFacesShowDifferentDarkSymbolsOnGrey) {
    std::vector<std::vector<uint32_t>> faces;
    for (UINT id : {IDI_BUTTON0, IDI_BUTTON1, IDI_BUTTON2, IDI_BUTTON3}) {
        auto d = *hostce::DescribeIcon(LoadIconW(nullptr, MAKEINTRESOURCEW(id)));
        int dark = 0;
        // Each comparison adds 0 or 1. Only blue and green are tested, so a strong red would count
        // as dark too; the grey of the key, above 150, does not.
        for (uint32_t rgb : d.pixels) dark += (rgb & 0xFF) < 60 && (rgb >> 8 & 0xFF) < 60;
        EXPECT_GT(dark, 200) << "icon " << id;
        // Row 58, column 32 is near the bottom edge, where the key's own grey should show.
        EXPECT_TRUE(IsGrey(d.pixels[58 * 64 + 32])) << "icon " << id << std::hex << " " << d.pixels[58 * 64 + 32];
        faces.push_back(d.pixels);
    }
    // Checks each pair once, six for four faces, so two buttons sharing a picture are caught.
    for (size_t i = 0; i < faces.size(); ++i)
        for (size_t j = i + 1; j < faces.size(); ++j) EXPECT_NE(faces[i], faces[j]) << i << " and " << j;
}

TEST(Icons, LoadImagePicksTheNearestImageAndSizesIt) {
    // Rows: size asked for, flags, the size and depth given.
    struct Row {
        int cx, cy;
        UINT flags;
        int width, height;
    };
    // With LR_DEFAULTSIZE and zero sizes the icon comes at 64 x 64; the other rows must come at
    // exactly the size asked for.
    const Row rows[] = {
        {0, 0, LR_DEFAULTSIZE, 64, 64},
        {32, 32, 0, 32, 32},
        {16, 16, LR_SHARED, 16, 16},
        {48, 48, 0, 48, 48},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.cx) + "x" + std::to_string(row.cy));
        auto icon = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(IDI_TAGWRIGHT), IMAGE_ICON, row.cx, row.cy, row.flags));
        ASSERT_NE(icon, nullptr);
        auto d = *hostce::DescribeIcon(icon);
        EXPECT_EQ((std::vector<int>{d.width, d.height}), (std::vector<int>{row.width, row.height}));
        // Succeeds for the LR_SHARED row as well as for the icons the caller owns; the count after
        // the loop shows that none of them is left over.
        EXPECT_TRUE(DestroyIcon(icon));
    }
    EXPECT_EQ(hostce::LiveGdiObjects(), 0u);
    // A zero height keeps the bitmap's own 82 rows while the width is halved from 280 to 140, so
    // the two are sized independently and the proportions are not kept.
    auto bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, MAKEINTRESOURCEW(IDB_LOGO), IMAGE_BITMAP, 140, 0, 0));
    auto d = *hostce::DescribeBitmap(bitmap);
    EXPECT_EQ((std::vector<int>{d.width, d.height}), (std::vector<int>{140, 82}));
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(Icons, LoadFailuresGiveNull) {
    // Clears the error first, so that the code checked next comes from the failed icon load.
    SetLastError(0);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(IDI_TAGWRIGHT)), nullptr);  // an icon is no bitmap
    EXPECT_EQ(LoadImageW(nullptr, u"file.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    // Makes each call fail in turn while the other two must still work. Both sides of each check
    // are booleans: with "LoadIconW" injected, LoadImageW gives true against true and LoadIconW
    // false against false.
    for (const char* call : {"LoadIconW", "LoadBitmapW", "LoadImageW"}) {
        hostce::InjectFault(call);
        EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(IDI_BUTTON0), IMAGE_ICON, 0, 0, 0) != nullptr,
                  std::string(call) != "LoadImageW") << call;
        EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_BUTTON1)) != nullptr, std::string(call) != "LoadIconW") << call;
        EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(IDB_LOGO)) != nullptr, std::string(call) != "LoadBitmapW") << call;
        // Drops any fault that did not fire, so that it cannot reach the next round or a later
        // test.
        hostce::ClearFaults();
    }
}

}  // namespace
