// The emulator's JSON value: numbers print as text that reads back as the same value, and
// string escapes read as UTF-8 whatever surrogates they spell.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json.h"

namespace {

using emulator::Json;

TEST(EmulatorJson, NumbersReadBackAsTheSameValue) {
    // Each row: the value, and the text it prints as.
    const struct {
        Json value;
        const char* text;
    } rows[] = {
        {Json(int64_t(-7)), "-7"},
        {Json(1e10), "1e+10"},
        {Json(100.0), "100.0"},
        {Json(0.1), "0.1"},
        {Json(47.123456789012345), "47.123456789012344"},
        {Json(-2.25e-3), "-0.00225"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.value.Dump(), row.text);
        auto back = Json::Parse(row.value.Dump());
        ASSERT_TRUE(back) << row.text;
        EXPECT_EQ(*back, row.value) << row.text;
    }
}

TEST(EmulatorJson, NumbersJsonCannotHoldPrintAsNull) {
    EXPECT_EQ(Json(std::numeric_limits<double>::infinity()).Dump(), "null");
    EXPECT_EQ(Json(std::nan("")).Dump(), "null");
}

TEST(EmulatorJson, SurrogateEscapesReadAsUtf8) {
    // Each row: a JSON string, the UTF-8 it reads as (unpaired surrogates are U+FFFD).
    const struct {
        const char* json;
        const char* text;
    } rows[] = {
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83d")", "\xEF\xBF\xBD"},
        {R"("\ude00x")", "\xEF\xBF\xBDx"},
        {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},
        {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& row : rows) {
        auto value = Json::Parse(row.json);
        ASSERT_TRUE(value) << row.json;
        EXPECT_EQ(value->AsString(), row.text) << row.json;
    }
    EXPECT_FALSE(Json::Parse(R"("\ud83d\u00")"));
}

}  // namespace
