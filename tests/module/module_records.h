// What the module code left behind, as text for comparison: debug lines, message boxes (each
// checked to be the module's kind of box), and a comparison that prints both lists.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "hostce/debug_record.h"
#include "hostce/utf.h"
#include "hostce/window.h"

namespace module_test {

using Lines = std::vector<std::string>;

inline std::string Joined(const Lines& lines) {
    std::string text;
    for (const auto& line : lines) text += "    " + line + "\n";
    return text;
}

#define EXPECT_LINES(actual, expected, what)                                                       \
    EXPECT_EQ(actual, expected) << what << "\nexpected:\n"                                         \
                                << module_test::Joined(expected) << "actual:\n"                    \
                                << module_test::Joined(actual)

inline Lines DebugLines() {
    Lines lines;
    for (const auto& line : hostce::debug::RecordedLines()) lines.push_back(hostce::ToUtf8(line));
    return lines;
}

// The texts of the boxes shown; each must have no owner, an empty caption, OK and
// MB_SETFOREGROUND.
inline Lines BoxTexts() {
    Lines texts;
    for (const auto& box : hostce::window::MessageBoxes()) {
        EXPECT_EQ(box.caption, u"") << hostce::ToUtf8(box.text);
        EXPECT_EQ(box.style, UINT(MB_OK | MB_SETFOREGROUND)) << hostce::ToUtf8(box.text);
        EXPECT_EQ(box.owner, nullptr) << hostce::ToUtf8(box.text);
        texts.push_back(hostce::ToUtf8(box.text));
    }
    return texts;
}

}  // namespace module_test
