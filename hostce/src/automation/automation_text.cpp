// JSON strings and command words.
#include "automation_text.h"

#include <cstdio>
#include <cstdlib>

namespace hostce::automation {
namespace {

void AppendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Parses the JSON string that starts at command[*pos] ('"'); moves *pos past it.
std::optional<std::string> ParseQuoted(std::string_view command, size_t* pos) {
    std::string out;
    for (size_t i = *pos + 1; i < command.size(); ++i) {
        char c = command[i];
        if (c == '"') {
            *pos = i + 1;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps on to the escaped character; a backslash that ends the command leaves the string
        // unclosed, hence malformed.
        if (++i == command.size()) break;
        switch (command[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'u': {
            // Four characters must follow the u, so the index of the last one, i + 4, has to lie
            // inside the command.
            if (i + 4 >= command.size()) return std::nullopt;
            AppendUtf8(uint32_t(std::strtoul(std::string(command.substr(i + 1, 4)).c_str(), nullptr, 16)), out);
            // Leaves i on the last digit; the loop's own increment moves past it.
            i += 4;
            break;
        }
        default: out += command[i];
        }
    }
    return std::nullopt;
}

}  // namespace

std::string HexHandle(uintptr_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(value));
    return buf;
}

std::optional<uintptr_t> ParseHexHandle(std::string_view word) {
    // Sixteen digits fill 64 bits exactly, so with this length limit and digit check stoull below
    // can neither overflow nor meet text it cannot read. A sign or a 0x prefix is refused.
    if (word.empty() || word.size() > 16 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    return uintptr_t(std::stoull(std::string(word), nullptr, 16));
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they
            // would be taken for control characters and escaped.
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

std::vector<std::optional<std::string>> CommandWords(std::string_view command) {
    std::vector<std::optional<std::string>> words;
    size_t pos = 0;
    for (;;) {
        while (pos < command.size() && command[pos] == ' ') ++pos;
        if (pos == command.size()) return words;
        if (command[pos] == '"') {
            auto word = ParseQuoted(command, &pos);
            // One malformed word voids the whole command, including the words already read.
            if (!word) return {};
            words.push_back(std::move(word));
            continue;
        }
        size_t end = command.find(' ', pos);
        std::string_view word = command.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // Only a bare - means no value; a quoted "-" took the branch above and stays text.
        if (word == "-") words.push_back(std::nullopt);
        else words.push_back(std::string(word));
        pos = end == std::string_view::npos ? command.size() : end;
    }
}

// Text is quoted even when it is a single plain word, so the text "-" cannot be mistaken for an
// absent value.
std::string CommandWord(const std::optional<std::string>& text) { return text ? JsonString(*text) : "-"; }

}  // namespace hostce::automation
