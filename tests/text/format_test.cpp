// Format semantics of wsprintfW and StringCchPrintfW: conversions, flags, sizes, limits.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <strsafe.h>
#include <windows.h>

#include "hostce/utf.h"

namespace {

using hostce::ToUtf8;

// Each row: the call's arguments (also its name), the text it must produce. The same call is
// made through wsprintfW and StringCchPrintfW, which share every conversion but floating point.
struct FormatRow {
    const char* call;
    std::u16string expected;
    std::function<int(WCHAR*)> wsprintf;
    std::function<HRESULT(WCHAR*, size_t)> strsafe;
};

// Pastes the arguments three times: as the row's name and into two lambdas. The lambdas capture
// nothing, so the arguments must be literals or other expressions that need no local variable.
#define ROW(expected, ...)                                                                    \
    FormatRow {                                                                               \
        #__VA_ARGS__, expected, [](WCHAR* out) { return wsprintfW(out, __VA_ARGS__); },       \
            [](WCHAR* out, size_t cch) { return StringCchPrintfW(out, cch, __VA_ARGS__); }    \
    }

// %h keeps the low 16 bits: 70000 - 65536 = 4464, and 40000 read as signed is 40000 - 65536 =
// -25536. The # flag gives zero no 0x prefix, left alignment overrides zero padding, and precision
// 0 prints no digit for the value 0. Unknown directives such as %y, and %n too, are copied as
// written and take no argument, so the 3 in that row still reaches %d.
const FormatRow kSharedConversions[] = {
    ROW(u"plain text", TEXT("plain text")),
    ROW(u"-42 7", TEXT("%d %i"), -42, 7),
    ROW(u"4294967295", TEXT("%u"), -1),
    ROW(u"4000000000 -5", TEXT("%lu %ld"), DWORD(4000000000u), LONG(-5)),
    ROW(u"4464 -25536", TEXT("%hu %hd"), 70000, 40000),
    ROW(u"ff BEEF 17", TEXT("%x %X %o"), 255, 0xBEEF, 15),
    ROW(u"0xff 0XFF 0 017", TEXT("%#x %#X %#x %#o"), 255, 255, 0, 15),
    ROW(u"05 0012 123", TEXT("%02u %04u %02u"), 5u, 12u, 123u),
    ROW(u"|   42|42   |", TEXT("|%5d|%-5d|"), 42, 42),
    ROW(u"+5 +0 -5 | 5", TEXT("%+d %+d %+d |% d"), 5, 0, -5, 5),
    ROW(u"-0003|3    |", TEXT("%05d|%-05d|"), -3, 3),
    ROW(u"007|  007|", TEXT("%.3d|%5.3d|"), 7, 7),
    ROW(u"|", TEXT("%.0d|"), 0),
    ROW(u"   42|42   |", TEXT("%*d|%-*d|"), 5, 42, 5, 42),
    ROW(u"ab|", TEXT("%.*s|"), 2, TEXT("abc")),
    ROW(u"9223372036854775807 -1", TEXT("%I64d %lld"), 9223372036854775807LL, -1LL),
    ROW(u"Z \u20AC a b", TEXT("%c %c %C %hc"), u'Z', 0x20AC, 'a', 'b'),
    ROW(u"wide wide wide", TEXT("%s %ls %ws"), TEXT("wide"), TEXT("wide"), TEXT("wide")),
    ROW(u"narrow narrow \u00E9", TEXT("%S %hs %S"), "narrow", "narrow", "\xE9"),
    ROW(u"(null) (null)", TEXT("%s %S"), static_cast<LPCWSTR>(nullptr), static_cast<const char*>(nullptr)),
    ROW(u"ab|   ab|ab   |", TEXT("%.2s|%5s|%-5s|"), TEXT("abc"), TEXT("ab"), TEXT("ab")),
    ROW(u"100% %", TEXT("100%% %%")),
    ROW(u"\U0001F600 \xD800x", TEXT("%s %s"), TEXT("\U0001F600"), u"\xD800x"),
    ROW(u"%y %n 3", TEXT("%y %n %d"), 3),
    ROW(u"ERROR: Reader 3 failed (0x0000001F)\r\n", TEXT("ERROR: Reader %u failed (0x%08X)\r\n"), 3u, 0x1Fu),
};

TEST(Format, SharedConversionsGiveTheSameTextInBothFunctions) {
    for (const auto& row : kSharedConversions) {
        SCOPED_TRACE(row.call);
        // Larger than the 1024 characters wsprintfW may write, so that limit, not the array,
        // bounds the first call.
        WCHAR out[1100];
        int written = row.wsprintf(out);
        EXPECT_EQ(ToUtf8(out), ToUtf8(row.expected));
        // The count leaves out the terminator and is in UTF-16 units: the emoji counts as two, so
        // its row gives 2 + 1 + 2 = 5.
        EXPECT_EQ(written, int(row.expected.size()));
        // Wipes the first call's text; otherwise a StringCchPrintfW that wrote nothing would pass
        // on what wsprintfW left behind.
        std::fill(std::begin(out), std::end(out), u'?');
        EXPECT_EQ(row.strsafe(out, ARRAYSIZE(out)), S_OK);
        EXPECT_EQ(ToUtf8(out), ToUtf8(row.expected));
    }
}

// Rows: the call, StringCchPrintfW's text, wsprintfW's text (no floating point there: the
// directive stays as written and consumes no argument, so the following integer still prints).
struct FloatRow {
    const char* call;
    std::u16string strsafe_text;
    std::u16string wsprintf_text;
    std::function<HRESULT(WCHAR*, size_t)> strsafe;
    std::function<int(WCHAR*)> wsprintf;
};

// Appends |%d with the value 7 to each format. The wsprintfW call is given only the 7 and not the
// floating-point value, so the 7 prints correctly only if the directive before it consumed
// nothing.
#define FLOAT_ROW(strsafe_text, wsprintf_text, format, value)                                                \
    FloatRow {                                                                                               \
        #format ", " #value, strsafe_text, wsprintf_text,                                                    \
            [](WCHAR* out, size_t cch) { return StringCchPrintfW(out, cch, TEXT(format "|%d"), value, 7); }, \
            [](WCHAR* out) { return wsprintfW(out, TEXT(format "|%d"), 7); }                                 \
    }

// Exponents have at least three digits: 12345.678 gives e+004. In the %013.3E row the number takes
// 11 characters, so two zeros go between the sign and the first digit to reach 13.
const FloatRow kFloatConversions[] = {
    FLOAT_ROW(u"51.12345678|7", u"%0.8f|7", "%0.8f", 51.123456784),
    FLOAT_ROW(u"-1.500000|7", u"%0.6f|7", "%0.6f", -1.5),
    FLOAT_ROW(u"3.1416|7", u"%0.4f|7", "%0.4f", 3.14159),
    FLOAT_ROW(u"  2.50|7", u"%6.2f|7", "%6.2f", 2.5),
    FLOAT_ROW(u"1.234568e+004|7", u"%e|7", "%e", 12345.678),
    FLOAT_ROW(u"-001.235E-003|7", u"%013.3E|7", "%013.3E", -0.00123456),
    FLOAT_ROW(u"+1.5e+100|7", u"%+.1e|7", "%+.1e", 1.5e100),
    FLOAT_ROW(u"000002.50|7", u"%09.2f|7", "%09.2f", 2.5),
    FLOAT_ROW(u"0.0001 |7", u"%-7g|7", "%-7g", 0.0001),
    FLOAT_ROW(u"1.23E+005|7", u"%.3G|7", "%.3G", 123456.0),
};

TEST(Format, FloatingPointOnlyInTheStrsafeFunctions) {
    for (const auto& row : kFloatConversions) {
        SCOPED_TRACE(row.call);
        WCHAR out[64];
        EXPECT_EQ(row.strsafe(out, ARRAYSIZE(out)), S_OK);
        EXPECT_EQ(ToUtf8(out), ToUtf8(row.strsafe_text));
        // Reuses the same buffer; the expected text differs from the one above in each row, so
        // leftovers cannot pass.
        row.wsprintf(out);
        EXPECT_EQ(ToUtf8(out), ToUtf8(row.wsprintf_text));
    }
}

TEST(Format, WsprintfWritesAtMost1024CharactersWithTheTerminator) {
    std::u16string long_text(2000, u'x');
    WCHAR out[1100];
    std::fill(std::begin(out), std::end(out), u'?');
    EXPECT_EQ(wsprintfW(out, TEXT("%s"), long_text.c_str()), 1023);
    // Text fills indexes 0 to 1022 and the terminator takes 1023, which makes 1024 in all. Index
    // 1024 must keep its fill character.
    EXPECT_EQ(out[1022], u'x');
    EXPECT_EQ(out[1023], 0);
    EXPECT_EQ(out[1024], u'?') << "written past the limit";

    // The longest text that fits without loss. It returns 1023 just as the cut text does, so the
    // return value alone does not tell a caller whether anything was dropped.
    std::u16string exact(1023, u'y');
    EXPECT_EQ(wsprintfW(out, TEXT("%s"), exact.c_str()), 1023);
    EXPECT_EQ(std::u16string(out), exact);
}

TEST(Format, StrsafePrintfHasNoFixedLimit) {
    std::u16string long_text(3000, u'x');
    std::u16string out(4000, u'?');
    EXPECT_EQ(StringCchPrintfW(out.data(), out.size(), TEXT("%s!"), long_text.c_str()), S_OK);
    // 3000 characters and the exclamation mark, well past the 1024 at which wsprintfW stops.
    EXPECT_EQ(lstrlenW(out.c_str()), 3001);
}

TEST(Format, WidthsWiderThanTheOutputStopAtTheLimit) {
    WCHAR out[1100];
    std::fill(std::begin(out), std::end(out), u'?');
    // The digit would come after 4999 spaces, so the output ends inside the padding. The limit has
    // to hold for padding as well as for copied text.
    EXPECT_EQ(wsprintfW(out, TEXT("%5000d"), 1), 1023);
    EXPECT_EQ(out[1023], 0);
    EXPECT_EQ(out[1024], u'?');
}

}  // namespace
