// JSON printing and parsing for the emulator. nlohmann-json reads the text and escapes the
// strings; the value is the emulator's own (Json), whose lenient reads its commands and tests
// rely on, and its doubles print in the shortest form that reads back as the same double.
#include "json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

namespace emulator {

namespace {

// Deeper documents are refused: reading and printing a value walk it recursively.
constexpr int kMaxDepth = 200;

const Json& NullJson() {
    static const Json null;
    return null;
}

std::optional<uint32_t> Hex4(std::string_view text, size_t pos) {
    if (pos + 4 > text.size()) return std::nullopt;
    uint32_t unit = 0;
    auto [end, error] = std::from_chars(text.data() + pos, text.data() + pos + 4, unit, 16);
    if (error != std::errc() || end != text.data() + pos + 4) return std::nullopt;
    return unit;
}

// The library refuses an escape of an unpaired surrogate; UTF-8 cannot hold one, so it reads as
// U+FFFD, as hostce's UTF conversions make it. Rewrites such escapes in the strings of `text`.
std::string MendLoneSurrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!in_string || c != '\\' || i + 1 == text.size()) {
            if (c == '"') in_string = !in_string;
            out += c;
            continue;
        }
        auto unit = text[i + 1] == 'u' ? Hex4(text, i + 2) : std::nullopt;
        if (!unit || *unit < 0xD800 || *unit >= 0xE000) {
            out += text.substr(i, 2);  // an escape the library reads (or refuses) itself
            ++i;
            continue;
        }
        auto low = *unit < 0xDC00 && text.substr(i + 6, 2) == "\\u" ? Hex4(text, i + 8) : std::nullopt;
        if (low && *low >= 0xDC00 && *low < 0xE000) {
            out += text.substr(i, 12);
            i += 11;
        } else {
            out += "\\ufffd";
            i += 5;
        }
    }
    return out;
}

Json FromLibrary(const nlohmann::ordered_json& value) {
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
        case Type::boolean: return Json(value.get<bool>());
        case Type::number_integer: return Json(value.get<int64_t>());
        case Type::number_unsigned: {
            uint64_t n = value.get<uint64_t>();
            if (n <= uint64_t(std::numeric_limits<int64_t>::max())) return Json(int64_t(n));
            return Json(double(n));
        }
        case Type::number_float: return Json(value.get<double>());
        case Type::string: return Json(value.get_ref<const std::string&>());
        case Type::array: {
            Json::Array items;
            items.reserve(value.size());
            for (const auto& item : value) items.push_back(FromLibrary(item));
            return Json(std::move(items));
        }
        case Type::object: {
            Json::Object members;
            members.reserve(value.size());
            for (const auto& [key, member] : value.items()) members.emplace_back(key, FromLibrary(member));
            return Json(std::move(members));
        }
        default: return Json();
    }
}

// A JSON string literal; bytes that are not UTF-8 print as U+FFFD.
void DumpString(const std::string& text, std::string* out) {
    *out += nlohmann::ordered_json(text).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The shortest text that reads back as the same double, with a point or an exponent so that
// it reads back as a double and not an integer. JSON has no infinity or NaN: those are null.
void DumpDouble(double value, std::string* out) {
    if (!std::isfinite(value)) {
        *out += "null";
        return;
    }
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, value).ptr;
    out->append(text, end);
    if (std::string_view(text, size_t(end - text)).find_first_of(".e") == std::string_view::npos) *out += ".0";
}

void Dump(const Json& value, std::string* out) {
    if (value.IsNull()) {
        *out += "null";
    } else if (value.IsBool()) {
        *out += value.AsBool() ? "true" : "false";
    } else if (value.IsString()) {
        DumpString(value.AsString(), out);
    } else if (value.IsArray()) {
        *out += '[';
        const char* separator = "";
        for (const auto& item : value.AsArray()) {
            *out += std::exchange(separator, ",");
            Dump(item, out);
        }
        *out += ']';
    } else if (value.IsObject()) {
        *out += '{';
        const char* separator = "";
        for (const auto& [key, member] : value.AsObject()) {
            *out += std::exchange(separator, ",");
            DumpString(key, out);
            *out += ':';
            Dump(member, out);
        }
        *out += '}';
    } else if (value.IsInteger()) {
        *out += std::to_string(value.AsInt());
    } else {
        DumpDouble(value.AsDouble(), out);
    }
}

}  // namespace

bool Json::AsBool(bool fallback) const {
    if (auto p = std::get_if<bool>(&value_)) return *p;
    return fallback;
}

int64_t Json::AsInt(int64_t fallback) const {
    if (auto p = std::get_if<int64_t>(&value_)) return *p;
    if (auto p = std::get_if<double>(&value_)) return int64_t(*p);
    return fallback;
}

double Json::AsDouble(double fallback) const {
    if (auto p = std::get_if<double>(&value_)) return *p;
    if (auto p = std::get_if<int64_t>(&value_)) return double(*p);
    return fallback;
}

std::string Json::AsString(const std::string& fallback) const {
    if (auto p = std::get_if<std::string>(&value_)) return *p;
    return fallback;
}

const Json::Array& Json::AsArray() const {
    static const Array empty;
    if (auto p = std::get_if<Array>(&value_)) return *p;
    return empty;
}

const Json::Object& Json::AsObject() const {
    static const Object empty;
    if (auto p = std::get_if<Object>(&value_)) return *p;
    return empty;
}

const Json& Json::operator[](std::string_view key) const {
    for (const auto& [k, v] : AsObject())
        if (k == key) return v;
    return NullJson();
}

bool Json::Has(std::string_view key) const {
    for (const auto& [k, v] : AsObject())
        if (k == key) return true;
    return false;
}

Json& Json::Set(std::string_view key, Json value) {
    if (IsNull()) value_ = Object{};
    auto& members = std::get<Object>(value_);
    for (auto& [k, v] : members)
        if (k == key) {
            v = std::move(value);
            return *this;
        }
    members.emplace_back(std::string(key), std::move(value));
    return *this;
}

Json& Json::Push(Json value) {
    if (IsNull()) value_ = Array{};
    std::get<Array>(value_).push_back(std::move(value));
    return *this;
}

size_t Json::Size() const {
    if (IsArray()) return AsArray().size();
    if (IsObject()) return AsObject().size();
    return 0;
}

std::string Json::Dump() const {
    std::string out;
    emulator::Dump(*this, &out);
    return out;
}

// Never throws: the library's parse runs without exceptions, and a document too deep to walk or
// with a number beyond a double's range is refused like malformed text.
std::optional<Json> Json::Parse(std::string_view text) {
    bool refused = false;
    auto check = [&refused](int depth, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json& value) {
        if (depth > kMaxDepth) refused = true;
        if (event == nlohmann::ordered_json::parse_event_t::value && value.is_number_float() &&
            !std::isfinite(value.get<double>()))
            refused = true;
        return !refused;
    };
    std::string mended = MendLoneSurrogates(text);
    auto value = nlohmann::ordered_json::parse(mended, check, false);
    if (refused || value.is_discarded()) return std::nullopt;
    return FromLibrary(value);
}

}  // namespace emulator
