// JSON printing and parsing for the emulator.
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace emulator {

namespace {

const Json& NullJson() {
    static const Json null;
    return null;
}

void AppendUtf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
        *out += char(cp);
    } else if (cp < 0x800) {
        *out += char(0xC0 | (cp >> 6));
        *out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += char(0xE0 | (cp >> 12));
        *out += char(0x80 | ((cp >> 6) & 0x3F));
        *out += char(0x80 | (cp & 0x3F));
    } else {
        *out += char(0xF0 | (cp >> 18));
        *out += char(0x80 | ((cp >> 12) & 0x3F));
        *out += char(0x80 | ((cp >> 6) & 0x3F));
        *out += char(0x80 | (cp & 0x3F));
    }
}

// Recursive-descent parser over the whole text.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<Json> Document() {
        auto value = Value(0);
        SkipSpace();
        if (!value || pos_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    static constexpr int kMaxDepth = 200;

    void SkipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t'))
            ++pos_;
    }
    bool Take(char c) {
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Word(std::string_view w) {
        if (text_.substr(pos_, w.size()) != w) return false;
        pos_ += w.size();
        return true;
    }

    std::optional<Json> Value(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        SkipSpace();
        if (pos_ >= text_.size()) return std::nullopt;
        char c = text_[pos_];
        if (c == '{') return ObjectValue(depth);
        if (c == '[') return ArrayValue(depth);
        if (c == '"') {
            auto s = StringValue();
            if (!s) return std::nullopt;
            return Json(std::move(*s));
        }
        if (Word("true")) return Json(true);
        if (Word("false")) return Json(false);
        if (Word("null")) return Json();
        return NumberValue();
    }

    std::optional<Json> ObjectValue(int depth) {
        ++pos_;
        Json::Object members;
        if (Take('}')) return Json(std::move(members));
        do {
            SkipSpace();
            auto key = StringValue();
            if (!key || !Take(':')) return std::nullopt;
            auto value = Value(depth + 1);
            if (!value) return std::nullopt;
            members.emplace_back(std::move(*key), std::move(*value));
        } while (Take(','));
        if (!Take('}')) return std::nullopt;
        return Json(std::move(members));
    }

    std::optional<Json> ArrayValue(int depth) {
        ++pos_;
        Json::Array items;
        if (Take(']')) return Json(std::move(items));
        do {
            auto value = Value(depth + 1);
            if (!value) return std::nullopt;
            items.push_back(std::move(*value));
        } while (Take(','));
        if (!Take(']')) return std::nullopt;
        return Json(std::move(items));
    }

    std::optional<uint32_t> Hex4() {
        if (pos_ + 4 > text_.size()) return std::nullopt;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= uint32_t(c - 'A' + 10);
            else return std::nullopt;
        }
        return v;
    }

    // A surrogate pair spells one code point beyond the basic plane; an unpaired surrogate,
    // which UTF-8 cannot hold, is U+FFFD, as hostce's UTF conversions make it. `first` is the
    // surrogate just read; a low one that follows is taken.
    uint32_t Surrogates(uint32_t first) {
        size_t mark = pos_;
        if (first < 0xDC00 && Word("\\u")) {
            auto low = Hex4();
            if (low && *low >= 0xDC00 && *low < 0xE000) return 0x10000 + ((first - 0xD800) << 10) + (*low - 0xDC00);
        }
        pos_ = mark;
        return 0xFFFD;
    }

    std::optional<std::string> StringValue() {
        if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
        ++pos_;
        std::string out;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) return std::nullopt;
            char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    auto cp = Hex4();
                    if (!cp) return std::nullopt;
                    AppendUtf8(*cp >= 0xD800 && *cp < 0xE000 ? Surrogates(*cp) : *cp, &out);
                    break;
                }
                default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<Json> NumberValue() {
        size_t start = pos_;
        bool real = false;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c >= '0' && c <= '9') {
                ++pos_;
            } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
                real = true;
                ++pos_;
            } else {
                break;
            }
        }
        std::string number(text_.substr(start, pos_ - start));
        if (number.empty() || number == "-") return std::nullopt;
        try {
            size_t used = 0;
            if (!real) {
                int64_t v = std::stoll(number, &used);
                if (used == number.size()) return Json(v);
            } else {
                double v = std::stod(number, &used);
                if (used == number.size()) return Json(v);
            }
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

void Dump(const Json& value, std::string* out);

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

}  // namespace

std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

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

std::optional<Json> Json::Parse(std::string_view text) { return Parser(text).Document(); }

namespace {

void Dump(const Json& value, std::string* out) {
    if (value.IsNull()) {
        *out += "null";
    } else if (value.IsBool()) {
        *out += value.AsBool() ? "true" : "false";
    } else if (value.IsString()) {
        *out += JsonQuote(value.AsString());
    } else if (value.IsArray()) {
        *out += '[';
        bool first = true;
        for (const auto& item : value.AsArray()) {
            if (!first) *out += ',';
            first = false;
            Dump(item, out);
        }
        *out += ']';
    } else if (value.IsObject()) {
        *out += '{';
        bool first = true;
        for (const auto& [k, v] : value.AsObject()) {
            if (!first) *out += ',';
            first = false;
            *out += JsonQuote(k);
            *out += ':';
            Dump(v, out);
        }
        *out += '}';
    } else if (value.IsInteger()) {
        *out += std::to_string(value.AsInt());
    } else {
        DumpDouble(value.AsDouble(), out);
    }
}

}  // namespace

}  // namespace emulator
