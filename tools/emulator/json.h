// The emulator's JSON value, for its --json output and for the window trees that running
// programs report: build, read leniently, print (compact, one document per line) and parse;
// the text is nlohmann-json's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace emulator {

class Json {
public:
    using Array = std::vector<Json>;
    using Object = std::vector<std::pair<std::string, Json>>;  // keeps insertion order

    Json() = default;  // null
    Json(std::nullptr_t) {}
    Json(bool b) : value_(b) {}
    Json(int n) : value_(int64_t(n)) {}
    Json(unsigned n) : value_(int64_t(n)) {}
    Json(int64_t n) : value_(n) {}
    Json(uint64_t n) : value_(int64_t(n)) {}
    Json(unsigned long long n) : value_(int64_t(n)) {}
    Json(double d) : value_(d) {}
    Json(const char* s) : value_(std::string(s)) {}
    Json(std::string s) : value_(std::move(s)) {}
    Json(std::string_view s) : value_(std::string(s)) {}
    Json(Array a) : value_(std::move(a)) {}
    Json(Object o) : value_(std::move(o)) {}

    static Json MakeArray() { return Json(Array{}); }
    static Json MakeObject() { return Json(Object{}); }

    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsBool() const { return std::holds_alternative<bool>(value_); }
    bool IsNumber() const { return std::holds_alternative<int64_t>(value_) || std::holds_alternative<double>(value_); }
    bool IsInteger() const { return std::holds_alternative<int64_t>(value_); }
    bool IsString() const { return std::holds_alternative<std::string>(value_); }
    bool IsArray() const { return std::holds_alternative<Array>(value_); }
    bool IsObject() const { return std::holds_alternative<Object>(value_); }

    // Lenient reads: a value of another kind gives the fallback.
    bool AsBool(bool fallback = false) const;
    int64_t AsInt(int64_t fallback = 0) const;
    double AsDouble(double fallback = 0) const;
    std::string AsString(const std::string& fallback = "") const;
    const Array& AsArray() const;
    const Object& AsObject() const;

    // Object member (null Json when missing or not an object).
    const Json& operator[](std::string_view key) const;
    bool Has(std::string_view key) const;
    // Sets (replacing) an object member; a null value becomes an object first.
    Json& Set(std::string_view key, Json value);
    // Appends to an array; a null value becomes an array first.
    Json& Push(Json value);
    size_t Size() const;

    // Strings that are not UTF-8 print with U+FFFD in place of the bytes that are not.
    std::string Dump() const;
    // nullopt for text that is not one JSON document; never throws.
    static std::optional<Json> Parse(std::string_view text);

    bool operator==(const Json&) const = default;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Array, Object> value_;
};

}  // namespace emulator
