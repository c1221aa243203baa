// Argument words, numbers and the command report.
#include "cli.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "hostce/utf.h"

namespace emulator {

std::string Args::Next(const char* what) {
    auto word = NextIfAny();
    if (!word) throw UsageError(std::string("missing ") + what);
    return *word;
}

// Words before `next_` are used up: Option, Flag and Done look only at those from `next_` on.
std::optional<std::string> Args::NextIfAny() {
    if (next_ >= words_.size()) return std::nullopt;
    return words_[next_++];
}

// Call this before taking positional words, or Next would hand out the option's name as one. Only
// the first occurrence is removed; a repeated one stays for Done to reject. The following word is
// the value whatever it looks like, even another "--name".
std::optional<std::string> Args::Option(const std::string& name) {
    for (size_t i = next_; i < words_.size(); ++i) {
        if (words_[i] != name) continue;
        if (i + 1 >= words_.size()) throw UsageError(name + " needs a value");
        std::string value = words_[i + 1];
        // Both words go, and since `i` is at least `next_`, the position of the next positional
        // word stays right.
        words_.erase(words_.begin() + long(i), words_.begin() + long(i) + 2);
        return value;
    }
    return std::nullopt;
}

bool Args::Flag(const std::string& name) {
    for (size_t i = next_; i < words_.size(); ++i) {
        if (words_[i] != name) continue;
        words_.erase(words_.begin() + long(i));
        return true;
    }
    return false;
}

void Args::Done() const {
    if (next_ < words_.size()) throw UsageError("unexpected argument '" + words_[next_] + "'");
}

uint32_t ParseUnsigned(const std::string& text, const char* what) {
    try {
        size_t used = 0;
        // Base 0 lets the prefix choose: "16" and "0x10" both give 16, while "010" is octal and
        // gives 8.
        unsigned long long value = std::stoull(text, &used, 0);
        // stoull stops quietly at the first foreign character, so "12ab" is caught by its length.
        // It also wraps negative numbers instead of failing, hence the test for a minus sign.
        if (used == text.size() && text[0] != '-' && value <= 0xFFFFFFFFull) return uint32_t(value);
    } catch (const std::exception&) {
    }
    // Reached both when a check fails and when stoull throws, as it does on empty or overflowing
    // text.
    throw UsageError(std::string("bad ") + what + " '" + text + "'");
}

double ParseDouble(const std::string& text, const char* what) {
    try {
        size_t used = 0;
        double value = std::stod(text, &used);
        // "nan" and "inf" read as numbers, but no position is one.
        if (used == text.size() && std::isfinite(value)) return value;
    } catch (const std::exception&) {
    }
    throw UsageError(std::string("bad ") + what + " '" + text + "'");
}

std::vector<uint8_t> ParseHexBytes(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    // All checks come before the conversion, so stoul below only sees pairs of hex digits. "0c 0"
    // leaves three digits and is refused.
    if (digits.empty() || digits.size() % 2 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw UsageError("bad hex bytes '" + text + "'");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) bytes.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

Report::Report(std::string command, bool json) : command_(std::move(command)), json_(json) {
    // Reads the member because the parameter has been moved from. An empty name is reported as a
    // null "command".
    data_.Set("command", command_.empty() ? Json() : Json(command_));
}

void Report::Line(const std::string& text) {
    // Dropped in JSON mode, so standard output carries nothing but the document.
    if (json_) return;
    std::cout << text << '\n' << std::flush;
}

void Report::Set(const std::string& key, Json value) { data_.Set(key, std::move(value)); }

Json Report::Document(const std::string& error) const {
    // Works on a copy, so "ok" and "error" never enter the data that Data() returns.
    Json document = data_;
    document.Set("ok", error.empty());
    if (!error.empty()) document.Set("error", error);
    return document;
}

void Report::Finish(const std::string& error) {
    // In JSON mode an error is part of the document on standard output; in text mode success
    // prints nothing here.
    if (json_) {
        std::cout << Document(error).Dump() << '\n' << std::flush;
    } else if (!error.empty()) {
        std::cerr << "tagwright-emu" << (command_.empty() ? "" : " " + command_) << ": " << error << '\n';
    }
}

namespace {

std::string Escaped(const std::u16string& text, bool double_backslash) {
    std::string out;
    std::u16string plain;  // kept whole so that surrogate pairs convert together
    auto flush = [&] {
        out += hostce::ToUtf8(plain);
        plain.clear();
    };
    for (char16_t c : text) {
        if (c >= 0x20 && c != u'\\' && c != u'"') {
            plain += c;
            continue;
        }
        // The plain text gathered so far must go out before the escape to keep the order.
        flush();
        switch (c) {
            case u'\r': out += "\\r"; break;
            case u'\n': out += "\\n"; break;
            case u'\t': out += "\\t"; break;
            case u'\0': out += "\\0"; break;
            case u'\\': out += double_backslash ? "\\\\" : "\\"; break;
            case u'"': out += "\\\""; break;
            default: {
                // Only control characters below 0x20 get here, so the result is four characters,
                // such as \x1b, and fits with its terminator.
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(c));
                out += buf;
            }
        }
    }
    // Writes the text after the last escape, which would otherwise be lost.
    flush();
    return out;
}

}  // namespace

std::string Visible(const std::u16string& text) { return Escaped(text, true); }

std::string Quoted(const std::u16string& text) { return "\"" + Escaped(text, false) + "\""; }

}  // namespace emulator
