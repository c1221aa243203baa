// What the module code left behind, as text for comparison: debug lines and message boxes (each
// checked to be the module's kind of box).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "hostce/debug_record.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "support/recorded_lines.h"

namespace module_test {

using testing_support::DebugLines;
using testing_support::Head;
using testing_support::Lines;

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
