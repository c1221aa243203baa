// Records of the device's shared text logs: one line per record, fields separated by tabs.
// Field text is escaped (backslash, tab, newline), so any text fits in one field. Window
// handles are written in hexadecimal without prefix, in records as in automation's replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostce {

std::string EscapeField(std::string_view text);
// Joins escaped fields with tabs and ends the line.
std::string RecordLine(const std::vector<std::string>& fields);
// Each complete line of `content`, split into its unescaped fields.
std::vector<std::vector<std::string>> ParseRecords(std::string_view content);

std::string HexHandle(uintptr_t value);
// nullopt unless the whole word is hexadecimal.
std::optional<uintptr_t> ParseHexHandle(std::string_view word);

}  // namespace hostce
