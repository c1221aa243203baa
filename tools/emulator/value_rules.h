// What the simulated hardware takes: a tag identifier the RFID module can hold and a GPS
// position. One rule for the command line (tag add, gps fix) and the live page's fields.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace emulator {

// The longest identifier the module reports, in hexadecimal digits (the reader library's
// SKYETEK_MAX_TAG_ID).
constexpr size_t kMaxTagIdDigits = 128;

// Why the module cannot hold this identifier ("empty", "not hexadecimal", "too long ..."), or
// nothing when it can. Whether the tag is in the field already is the field's to say.
std::optional<std::string> TagIdProblem(std::string_view id);

// Why this is no latitude or longitude ("outside -90 to 90", "outside -180 to 180"), or nothing
// when it is one.
std::optional<std::string> LatitudeProblem(double degrees);
std::optional<std::string> LongitudeProblem(double degrees);

}  // namespace emulator
