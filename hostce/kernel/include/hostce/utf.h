// UTF-16 (WCHAR) <-> UTF-8 conversions for the host side: file names, logs, tools.
// Unpaired surrogates become U+FFFD; a null pointer converts to an empty string.
#pragma once

#include <string>
#include <string_view>

namespace hostce {

std::string ToUtf8(std::u16string_view text);
std::string ToUtf8(const char16_t* text);  // up to the terminating 0
std::u16string ToUtf16(std::string_view text);

}  // namespace hostce
