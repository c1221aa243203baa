// lstr* functions: bounds of the copies, null handling, comparison order.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "hostce/utf.h"
#include "text/unwritten.h"

namespace {

using hostce::ToUtf8;

// Rows: iMaxLength, the 8-character destination afterwards ('#' = never written; the copy
// must neither pad nor write past iMaxLength).
struct CopynRow {
    // Signed, because the rows also pass -1 as the limit.
    int max_length;
    std::u16string expected;
};

// The rows with a terminator give an explicit length of 8, since building the string from the bare
// literal would stop at the embedded \0 and lose the '#' tail. "abc" needs a limit of 4 to fit
// whole: 3 yields "ab" and a terminator, and 8 writes the same four characters as 4.
const CopynRow kCopynRows[] = {
    {-1, u"########"},
    {0, u"########"},
    {1, std::u16string(u"\0#######", 8)},
    {3, std::u16string(u"ab\0#####", 8)},
    {4, std::u16string(u"abc\0####", 8)},
    {8, std::u16string(u"abc\0####", 8)},
};

TEST(WideText, LstrcpynCopiesAtMostNMinusOneAndTerminates) {
    for (const auto& row : kCopynRows) {
        SCOPED_TRACE("iMaxLength " + std::to_string(row.max_length));
        WCHAR out[8];
        std::fill(std::begin(out), std::end(out), kUnwritten);
        EXPECT_EQ(lstrcpynW(out, TEXT("abc"), row.max_length), out);
        // Compares all 8 characters rather than up to the terminator, so a write beyond it shows.
        EXPECT_EQ(ToUtf8(std::u16string(out, 8)), ToUtf8(row.expected));
    }
}

TEST(WideText, NullPointersAreToleratedWhereThePlatformToleratesThem) {
    WCHAR out[8] = u"keep";
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrcpyW(out, nullptr), nullptr);
    EXPECT_EQ(lstrcpyW(nullptr, TEXT("x")), nullptr);
    EXPECT_EQ(lstrcpynW(out, nullptr, 8), nullptr);
    EXPECT_EQ(lstrcatW(out, nullptr), nullptr);
    // One check for all the refused calls above: none of them may have touched the destination.
    EXPECT_EQ(std::u16string(out), u"keep");
}

TEST(WideText, CopyConcatenateAndLength) {
    WCHAR out[16];
    EXPECT_EQ(lstrcpyW(out, TEXT("Tag")), out);
    EXPECT_EQ(lstrcatW(out, TEXT("wright")), out);
    EXPECT_EQ(std::u16string(out), u"Tagwright");
    EXPECT_EQ(lstrlenW(out), 9);
    // U+1F600 lies outside the basic plane, so it takes a surrogate pair.
    EXPECT_EQ(lstrlenW(TEXT("\U0001F600")), 2) << "length counts UTF-16 code units";
}

// Rows: the two texts (null allowed), lstrcmpW's and lstrcmpiW's result.
struct CompareRow {
    const char16_t* a;
    const char16_t* b;
    int cmp;
    int cmpi;
};

// Not code unit order: "a" sorts before "B" although 0x61 is above 0x42, and case only breaks a
// tie, lower case first. Null sorts before even the empty text.
const CompareRow kCompareRows[] = {
    {u"abc", u"abc", 0, 0},      {u"abc", u"abd", -1, -1},     {u"abd", u"abc", 1, 1},
    {u"abc", u"ABC", -1, 0},     {u"ABC", u"abc", 1, 0},       {u"a", u"B", -1, -1},
    {u"B", u"a", 1, 1},          {u"ab", u"a", 1, 1},          {u"", u"a", -1, -1},
    {nullptr, u"a", -1, -1},     {u"a", nullptr, 1, 1},        {nullptr, nullptr, 0, 0},
    {nullptr, u"", -1, -1},      {u"\u00E9", u"\u00C9", -1, 0}, {u"RfidEndScan", u"RFIDENDSCAN", -1, 0},
};

TEST(WideText, ComparisonsOrderLikeThePlatform) {
    for (const auto& row : kCompareRows) {
        SCOPED_TRACE(ToUtf8(row.a ? row.a : u"(null)") + " vs " + ToUtf8(row.b ? row.b : u"(null)"));
        // The results must be exactly -1, 0 or 1; a matching sign is not enough.
        EXPECT_EQ(lstrcmpW(row.a, row.b), row.cmp);
        EXPECT_EQ(lstrcmpiW(row.a, row.b), row.cmpi);
    }
}

}  // namespace
