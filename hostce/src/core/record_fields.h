// Records of the device's shared text logs: one line per record, fields separated by tabs.
// Field text is escaped (backslash, tab, newline), so any text fits in one field.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostce {

std::string EscapeField(std::string_view text);
// Joins escaped fields with tabs and ends the line.
std::string RecordLine(const std::vector<std::string>& fields);
// Each complete line of `content`, split into its unescaped fields.
std::vector<std::vector<std::string>> ParseRecords(std::string_view content);

}  // namespace hostce
