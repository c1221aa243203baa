// Tab-separated record lines with escaped fields.
#include "hostce/record_fields.h"

#include <cstdio>

namespace hostce {
namespace {

// Writes and reads records of one line each, with tabs between fields. Escaping removes raw tabs
// and newlines from the fields, so ParseRecords can split on those bytes first and unescape each
// piece afterwards. The handle helpers turn a value into bare hex digits and back.
std::string Unescape(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        // A lone backslash at the end of a field is kept as it is.
        if (c != '\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        char next = field[++i];
        // An unlisted character stands for itself, which is also how a doubled backslash becomes
        // one.
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

}  // namespace

std::string EscapeField(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string RecordLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += '\t';
        line += EscapeField(fields[i]);
    }
    return line + '\n';
}

std::vector<std::vector<std::string>> ParseRecords(std::string_view content) {
    std::vector<std::vector<std::string>> records;
    size_t start = 0;
    // A line without its newline is a record still being written by another process.
    for (size_t end; (end = content.find('\n', start)) != std::string_view::npos; start = end + 1) {
        std::string_view line = content.substr(start, end - start);
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string_view::npos; from = tab + 1)
            fields.push_back(Unescape(line.substr(from, tab - from)));
        // The text after the last tab is always added, so even an empty line gives one empty field
        // and front() is valid on each record.
        fields.push_back(Unescape(line.substr(from)));
        records.push_back(std::move(fields));
    }
    return records;
}

std::string HexHandle(uintptr_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(value));
    return buf;
}

std::optional<uintptr_t> ParseHexHandle(std::string_view word) {
    // Sixteen hex digits fill 64 bits, so the length limit keeps stoull from throwing on overflow.
    // A "0x" prefix is refused.
    if (word.empty() || word.size() > 16 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    return uintptr_t(std::stoull(std::string(word), nullptr, 16));
}

}  // namespace hostce
