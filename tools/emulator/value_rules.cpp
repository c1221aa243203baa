// The values the simulated hardware takes.
#include "value_rules.h"

#include <cctype>

#include <skyetek.h>

namespace emulator {

static_assert(kMaxTagIdDigits == SKYETEK_MAX_TAG_ID, "the module's longest identifier");

namespace {

// NaN compares false with every bound, so the check is written as "inside".
std::optional<std::string> RangeProblem(double degrees, int limit) {
    if (degrees >= -limit && degrees <= limit) return std::nullopt;
    return "outside -" + std::to_string(limit) + " to " + std::to_string(limit);
}

}  // namespace

std::optional<std::string> TagIdProblem(std::string_view id) {
    if (id.empty()) return "empty";
    for (char c : id)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return "not hexadecimal";
    if (id.size() > kMaxTagIdDigits)
        return "too long (" + std::to_string(id.size()) + " digits, at most " + std::to_string(kMaxTagIdDigits) + ")";
    return std::nullopt;
}

std::optional<std::string> LatitudeProblem(double degrees) { return RangeProblem(degrees, 90); }

std::optional<std::string> LongitudeProblem(double degrees) { return RangeProblem(degrees, 180); }

}  // namespace emulator
