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

#include "hostce/record_fields.h"

namespace hostce::automation {

// Window handles in commands and replies, as in the device's records.
using hostce::HexHandle;
using hostce::ParseHexHandle;

// The words of a command; nullopt for an absent value (-). Empty list for a malformed one.
std::vector<std::optional<std::string>> CommandWords(std::string_view command);
// A word that reads back as `text` (or "-" for none); bytes of `text` that are not UTF-8 read
// back as U+FFFD.
std::string CommandWord(const std::optional<std::string>& text);

}  // namespace hostce::automation
