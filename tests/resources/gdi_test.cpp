// GDI objects: fonts as the main status dialog makes them, stock objects, deletion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <windows.h>

#include "hostce/faults.h"
#include "hostce/gdi.h"
#include "hostce/utf.h"

namespace {

LOGFONTW SwissFont(LONG height, LONG weight, const char16_t* face) {
    // Zeroing matters beyond the unset fields: it supplies the face name's terminator and makes
    // the byte-for-byte comparison in the tests meaningful.
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    // Copies the name without its terminator, two bytes a character: 13 characters, 26 bytes, for
    // "MS Sans Serif". The length is not checked, so a face must be shorter than LF_FACESIZE.
    std::memcpy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face) * 2);
    return lf;
}

// Rows: height and weight of the title, button and text fonts.
struct FontRow {
    LONG height, weight;
};
// A negative height asks for a character height, a positive one for a cell height, so the sign has
// to survive the round trip.
const FontRow kFonts[] = {{-27, 650}, {-23, 650}, {-16, 300}};

TEST(Fonts, KeepEveryFieldTheyWereMadeWith) {
    for (const auto& row : kFonts) {
        SCOPED_TRACE(std::to_string(row.height));
        LOGFONTW lf = SwissFont(row.height, row.weight, u"MS Sans Serif");
        HFONT font = CreateFontIndirectW(&lf);
        ASSERT_NE(font, nullptr);
        auto d = hostce::DescribeFont(font);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->height, row.height);
        EXPECT_EQ(d->weight, row.weight);
        EXPECT_EQ(d->charset, DEFAULT_CHARSET);
        EXPECT_EQ(d->pitch_and_family, FF_SWISS);
        EXPECT_EQ(hostce::ToUtf8(d->face), "MS Sans Serif");
        LOGFONTW back{};
        EXPECT_EQ(GetObjectW(font, sizeof back, &back), int(sizeof back));
        // Compares the whole structure, including fields not checked above and the zeros behind
        // the face name.
        EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
        EXPECT_TRUE(DeleteObject(font));
    }
    // Every font was deleted in the loop, so a count above zero means that an object leaked.
    EXPECT_EQ(hostce::LiveGdiObjects(), 0u);
}

TEST(Fonts, AFaceNameFillingTheFieldIsCutNotOverread) {
    LOGFONTW lf{};
    // Fills all LF_FACESIZE characters and leaves no terminator; the description must stop one
    // short of that.
    for (auto& c : lf.lfFaceName) c = u'X';
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(hostce::DescribeFont(font)->face, std::u16string(LF_FACESIZE - 1, u'X'));
    DeleteObject(font);
}

TEST(Fonts, CreationFailsOnAFaultOrNoDescription) {
    hostce::InjectFault("CreateFontIndirectW");
    LOGFONTW lf = SwissFont(-16, 300, u"MS Sans Serif");
    EXPECT_EQ(CreateFontIndirectW(&lf), nullptr);
    // The injected fault was used up by the call before, so this one fails because of its null
    // argument, as the error code shows.
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(hostce::LiveGdiObjects(), 0u);
}

TEST(GdiObjects, DeletingTwiceOrUnknownHandlesFails) {
    LOGFONTW lf = SwissFont(-16, 300, u"MS Sans Serif");
    HFONT font = CreateFontIndirectW(&lf);
    EXPECT_TRUE(DeleteObject(font));
    // Clears the error so that the code read below can come only from the second deletion.
    SetLastError(0);
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(DeleteObject(nullptr));
    // A deleted handle gives zero bytes, and its kind falls back to kNone.
    EXPECT_EQ(GetObjectW(font, sizeof lf, &lf), 0);
    EXPECT_EQ(hostce::KindOf(font), hostce::GdiKind::kNone);
}

TEST(GdiObjects, StockObjectsAreFixedAndSurviveDeletion) {
    // Rows: stock object, its kind, its colour (brushes).
    struct Row {
        int index;
        hostce::GdiKind kind;
        // Pens and fonts leave this at 0; the loop reads it for brushes only.
        COLORREF color;
    };
    const Row rows[] = {
        {WHITE_BRUSH, hostce::GdiKind::kBrush, RGB(255, 255, 255)},
        {BLACK_BRUSH, hostce::GdiKind::kBrush, RGB(0, 0, 0)},
        {LTGRAY_BRUSH, hostce::GdiKind::kBrush, RGB(192, 192, 192)},
        {BLACK_PEN, hostce::GdiKind::kPen, 0},
        {SYSTEM_FONT, hostce::GdiKind::kFont, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        HGDIOBJ object = GetStockObject(row.index);
        ASSERT_NE(object, nullptr);
        // Asking again must give the same handle, not a new object.
        EXPECT_EQ(GetStockObject(row.index), object);
        EXPECT_TRUE(hostce::IsStockObject(object));
        EXPECT_EQ(hostce::KindOf(object), row.kind);
        if (row.kind == hostce::GdiKind::kBrush) {
            EXPECT_EQ(*hostce::DescribeBrush(static_cast<HBRUSH>(object)), row.color);
            LOGBRUSH lb{};
            EXPECT_EQ(GetObjectW(object, sizeof lb, &lb), int(sizeof lb));
            EXPECT_EQ(lb.lbColor, row.color);
        }
        // Deleting a stock object reports success but does nothing: the next line finds its kind
        // unchanged, where a deleted font would give kNone.
        EXPECT_TRUE(DeleteObject(object));
        EXPECT_EQ(hostce::KindOf(object), row.kind);
    }
    EXPECT_EQ(GetStockObject(12), nullptr);  // not a stock object on this platform
    EXPECT_EQ(GetStockObject(-1), nullptr);
}

TEST(GdiObjects, GetObjectReportsSizesAndRefusesShortBuffers) {
    HGDIOBJ brush = GetStockObject(WHITE_BRUSH);
    // With a null buffer the call returns the size needed, whatever size is passed.
    EXPECT_EQ(GetObjectW(brush, 0, nullptr), int(sizeof(LOGBRUSH)));
    LOGBRUSH lb{};
    SetLastError(0);
    // One byte too few gives 0 and an error, not a partial copy.
    EXPECT_EQ(GetObjectW(brush, sizeof lb - 1, &lb), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
