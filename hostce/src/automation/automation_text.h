// The text of automation commands and replies: window handles, and command words.
//
// A command is words separated by spaces; a word that holds spaces or quotes is written as a
// JSON string; a lone - stands for "no value".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostce::automation {

// Window handles in commands and replies: hexadecimal without prefix.
std::string HexHandle(uintptr_t value);
// nullopt unless the whole word is hexadecimal.
std::optional<uintptr_t> ParseHexHandle(std::string_view word);

// The words of a command; nullopt for an absent value (-). Empty list for a malformed one.
std::vector<std::optional<std::string>> CommandWords(std::string_view command);
// A word that reads back as `text` (or "-" for none); bytes of `text` that are not UTF-8 read
// back as U+FFFD.
std::string CommandWord(const std::optional<std::string>& text);

}  // namespace hostce::automation
