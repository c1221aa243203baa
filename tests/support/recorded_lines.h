// Recorded sequences as lists of text lines, and a comparison that prints both lists in full.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostce/debug_record.h"
#include "hostce/utf.h"

namespace testing_support {

using Lines = std::vector<std::string>;

inline std::string Joined(const Lines& lines) {
    std::string text;
    for (const auto& line : lines) text += "    " + line + "\n";
    return text;
}

// The first n lines.
inline Lines Head(const Lines& lines, size_t n) { return Lines(lines.begin(), lines.begin() + n); }

// The debug lines written since the record was last cleared.
inline Lines DebugLines() {
    Lines lines;
    for (const auto& line : hostce::debug::RecordedLines()) lines.push_back(hostce::ToUtf8(line));
    return lines;
}

}  // namespace testing_support

#define EXPECT_LINES(actual, expected, what)                                                       \
    EXPECT_EQ(actual, expected) << what << "\nexpected:\n"                                         \
                                << testing_support::Joined(expected) << "actual:\n"                \
                                << testing_support::Joined(actual)
