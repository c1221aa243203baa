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

TEST(EmulatorJson, TextThatIsNotOneDocumentReadsAsNothing) {
    const std::string rows[] = {
        "",
        "[1,",
        "{\"a\":1} x",
        "{\"a\" 1}",
        R"("\x")",
        "\"\xFF\"",            // a string that is not UTF-8
        "\"a\tb\"",            // a control character unescaped
        "1e400",                // beyond a double
        "[-1e400]",
        std::string(300, '[') + std::string(300, ']'),  // too deep to walk
        R"(["\ud83d)",
    };
    for (const auto& text : rows) EXPECT_FALSE(Json::Parse(text)) << text;
    EXPECT_TRUE(Json::Parse(std::string(150, '[') + std::string(150, ']')));
}

TEST(EmulatorJson, StringsPrintAsTheLibraryEscapesThem) {
    // Each row: a string, the text it prints as (bytes that are not UTF-8 print as U+FFFD).
    const struct {
        std::string text;
        const char* json;
    } rows[] = {
        {"say \"hi\"\\\n\r\t", R"("say \"hi\"\\\n\r\t")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"\xC3\xA9/\xF0\x9F\x98\x80", "\"\xC3\xA9/\xF0\x9F\x98\x80\""},
        {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Json(row.text).Dump(), row.json) << row.json;
        EXPECT_EQ(Json().Set(row.text, 1).Dump(), std::string("{") + row.json + ":1}") << row.json;
    }
}

TEST(EmulatorJson, MembersKeepTheirOrder) {
    auto document = Json::Parse(R"({"z":1,"a":[true,null,"x"],"m":{"b":2.5,"a":-3}})");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->Dump(), R"({"z":1,"a":[true,null,"x"],"m":{"b":2.5,"a":-3}})");
}

}  // namespace
