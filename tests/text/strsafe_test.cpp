// strsafe: the truncation rule, invalid parameters, and that nothing is written past the size.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <strsafe.h>
#include <windows.h>

#include "hostce/utf.h"
#include "text/unwritten.h"

namespace {

// Each row: a name, the destination size in characters, the destination's text before the
// call, the call, its result, and the destination afterwards up to its terminator (or the
// whole buffer when unterminated). Characters past the size must stay unwritten.
struct SafeRow {
    const char* name;
    // Also sizes the test buffer. A row's call may hand the function another size: the StringCb
    // rows turn it into bytes, and "copy size over max" ignores it.
    size_t cch;
    // May be as long as cch or longer; the destination then starts without a terminator, as "cat
    // onto unterminated" needs.
    std::u16string before;
    std::function<HRESULT(WCHAR*, size_t)> call;
    HRESULT result;
    std::u16string after;
};

// A size counts the terminator, so "abcd" into 4 leaves "abc" and reports the cut. A size of 0 or
// over the maximum leaves the destination alone. A null source empties it for a copy but keeps the
// old text for a cat. Byte sizes round down to whole characters: 4 * 2 - 1 = 7 bytes hold 3
// characters, so "abc" is cut to "ab".
const SafeRow kSafeRows[] = {
    {"copy fits", 4, u"", [](WCHAR* d, size_t n) { return StringCchCopyW(d, n, TEXT("abc")); }, S_OK, u"abc"},
    {"copy one too long", 4, u"", [](WCHAR* d, size_t n) { return StringCchCopyW(d, n, TEXT("abcd")); },
     STRSAFE_E_INSUFFICIENT_BUFFER, u"abc"},
    {"copy into one", 1, u"zz", [](WCHAR* d, size_t n) { return StringCchCopyW(d, n, TEXT("a")); },
     STRSAFE_E_INSUFFICIENT_BUFFER, u""},
    {"copy empty", 1, u"zz", [](WCHAR* d, size_t n) { return StringCchCopyW(d, n, TEXT("")); }, S_OK, u""},
    {"copy size 0", 0, u"zz", [](WCHAR* d, size_t n) { return StringCchCopyW(d, n, TEXT("a")); },
     STRSAFE_E_INVALID_PARAMETER, u"zz"},
    {"copy null source", 4, u"zz", [](WCHAR* d, size_t n) { return StringCchCopyW(d, n, nullptr); },
     STRSAFE_E_INVALID_PARAMETER, u""},
    {"copy size over max", 4, u"zz",
     [](WCHAR* d, size_t) { return StringCchCopyW(d, size_t(STRSAFE_MAX_CCH) + 1, TEXT("a")); },
     STRSAFE_E_INVALID_PARAMETER, u"zz"},
    {"copyN stops at N", 10, u"", [](WCHAR* d, size_t n) { return StringCchCopyNW(d, n, TEXT("abcdef"), 3); },
     S_OK, u"abc"},
    {"copyN stops at terminator", 10, u"", [](WCHAR* d, size_t n) { return StringCchCopyNW(d, n, TEXT("ab"), 9); },
     S_OK, u"ab"},
    {"copyN too long", 4, u"", [](WCHAR* d, size_t n) { return StringCchCopyNW(d, n, TEXT("abcdef"), 6); },
     STRSAFE_E_INSUFFICIENT_BUFFER, u"abc"},
    {"copyN N exactly fits", 4, u"", [](WCHAR* d, size_t n) { return StringCchCopyNW(d, n, TEXT("abcdef"), 3); },
     S_OK, u"abc"},
    {"cat fits", 5, u"ab", [](WCHAR* d, size_t n) { return StringCchCatW(d, n, TEXT("cd")); }, S_OK, u"abcd"},
    {"cat too long", 5, u"ab", [](WCHAR* d, size_t n) { return StringCchCatW(d, n, TEXT("cde")); },
     STRSAFE_E_INSUFFICIENT_BUFFER, u"abcd"},
    {"cat onto full", 3, u"ab", [](WCHAR* d, size_t n) { return StringCchCatW(d, n, TEXT("c")); },
     STRSAFE_E_INSUFFICIENT_BUFFER, u"ab"},
    {"cat onto unterminated", 3, u"abc", [](WCHAR* d, size_t n) { return StringCchCatW(d, n, TEXT("d")); },
     STRSAFE_E_INVALID_PARAMETER, u"abc"},
    {"cat null source", 5, u"ab", [](WCHAR* d, size_t n) { return StringCchCatW(d, n, nullptr); },
     STRSAFE_E_INVALID_PARAMETER, u"ab"},
    {"catN stops at N", 10, u"ab", [](WCHAR* d, size_t n) { return StringCchCatNW(d, n, TEXT("cdef"), 1); }, S_OK,
     u"abc"},
    {"catN too long", 4, u"ab", [](WCHAR* d, size_t n) { return StringCchCatNW(d, n, TEXT("cdef"), 3); },
     STRSAFE_E_INSUFFICIENT_BUFFER, u"abc"},
    {"printf fits exactly", 6, u"",
     [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, TEXT("%s-%u"), TEXT("id"), 42u); }, S_OK, u"id-42"},
    {"printf one too long", 5, u"",
     [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, TEXT("%s-%u"), TEXT("id"), 42u); },
     STRSAFE_E_INSUFFICIENT_BUFFER, u"id-4"},
    {"printf float cut", 5, u"", [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, TEXT("%0.4f"), 3.14159); },
     STRSAFE_E_INSUFFICIENT_BUFFER, u"3.14"},
    {"printf size 0", 0, u"zz", [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, TEXT("%d"), 1); },
     STRSAFE_E_INVALID_PARAMETER, u"zz"},
    {"printf null format", 4, u"zz", [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, nullptr); },
     STRSAFE_E_INVALID_PARAMETER, u""},
    {"cb copy counts bytes", 4, u"",
     [](WCHAR* d, size_t n) { return StringCbCopyW(d, n * sizeof(WCHAR), TEXT("abcd")); },
     STRSAFE_E_INSUFFICIENT_BUFFER, u"abc"},
    {"cb copy odd byte count", 4, u"",
     [](WCHAR* d, size_t n) { return StringCbCopyW(d, n * sizeof(WCHAR) - 1, TEXT("abc")); },
     STRSAFE_E_INSUFFICIENT_BUFFER, u"ab"},
    {"cb cat", 4, u"a", [](WCHAR* d, size_t n) { return StringCbCatW(d, n * sizeof(WCHAR), TEXT("bcd")); },
     STRSAFE_E_INSUFFICIENT_BUFFER, u"abc"},
    {"cb printf", 4, u"",
     [](WCHAR* d, size_t n) { return StringCbPrintfW(d, n * sizeof(WCHAR), TEXT("%u"), 12345u); },
     STRSAFE_E_INSUFFICIENT_BUFFER, u"123"},
};

TEST(Strsafe, TruncatesToTheBufferAndAlwaysTerminates) {
    for (const auto& row : kSafeRows) {
        SCOPED_TRACE(row.name);
        // Eight characters beyond the stated size catch writes past it, and leave room for
        // starting text longer than cch, such as "zz" with size 0.
        std::vector<WCHAR> buffer(row.cch + 8, kUnwritten);
        std::copy(row.before.begin(), row.before.end(), buffer.begin());
        // Ends the starting text only where the terminator lies within the stated size. With "abc"
        // and size 3 there is none, which is the case StringCchCatW must refuse.
        if (row.before.size() < row.cch) buffer[row.before.size()] = 0;
        EXPECT_EQ(row.call(buffer.data(), row.cch), row.result);
        // Searches as far as the longer of the size and the starting text. With size 0 and "zz"
        // the range is 2, so the untouched "zz" is compared; a range of cch alone would give an
        // empty string. If no terminator is found, end is the whole range.
        size_t end = std::find(buffer.begin(), buffer.begin() + std::max(row.cch, row.before.size()), WCHAR(0)) -
                     buffer.begin();
        EXPECT_EQ(hostce::ToUtf8(std::u16string(buffer.data(), end)), hostce::ToUtf8(row.after));
        // Starts past the starting text too, since its characters differ from the fill without
        // having been written by the call. For size 1 and "zz" the check covers indexes 3 to 8 of
        // 9.
        size_t first_untouched = std::max(row.cch, row.before.size() + 1);
        for (size_t i = first_untouched; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], kUnwritten) << "written past the size at " << i;
    }
}

// Rows: text (null allowed), cchMax, result, length reported.
struct LengthRow {
    const char16_t* text;
    // Counts the terminator: "abc" needs 4, and with 3 the call fails because no terminator lies
    // within the limit.
    size_t max;
    HRESULT result;
    // On failure the call must store 0, not leave the variable as it was.
    size_t length;
};

const LengthRow kLengthRows[] = {
    {u"abc", 4, S_OK, 3},
    {u"abc", 3, STRSAFE_E_INVALID_PARAMETER, 0},
    {u"", 1, S_OK, 0},
    {u"abc", 0, STRSAFE_E_INVALID_PARAMETER, 0},
    {nullptr, 10, STRSAFE_E_INVALID_PARAMETER, 0},
    {u"abc", size_t(STRSAFE_MAX_CCH) + 1, STRSAFE_E_INVALID_PARAMETER, 0},
};

TEST(Strsafe, LengthFindsTheTerminatorWithinTheMaximum) {
    for (const auto& row : kLengthRows) {
        // The substitute for null is only for the message; the call below still gets the null
        // pointer.
        SCOPED_TRACE(hostce::ToUtf8(row.text ? row.text : u"(null)") + " max " + std::to_string(row.max));
        // No row expects 99, so a call that stores nothing fails even in the rows that expect 0.
        size_t length = 99;
        EXPECT_EQ(StringCchLengthW(row.text, row.max, &length), row.result);
        EXPECT_EQ(length, row.length);
    }
    // The length pointer may be null, which makes the call a plain test for a terminator within
    // the maximum.
    EXPECT_EQ(StringCchLengthW(u"abc", 4, nullptr), S_OK);
}

}  // namespace
