// Window handles and command words.
#include "automation_text.h"

#include <nlohmann/json.hpp>

namespace hostce::automation {
namespace {

// The JSON string that starts at command[*pos] ('"'); moves *pos past it. Its end is the first
// quote no backslash escapes; the library reads what lies between.
std::optional<std::string> ParseQuoted(std::string_view command, size_t* pos) {
    for (size_t i = *pos + 1; i < command.size(); ++i) {
        if (command[i] == '\\') {
            ++i;
        } else if (command[i] == '"') {
            auto word = nlohmann::json::parse(command.substr(*pos, i + 1 - *pos), nullptr, false);
            if (!word.is_string()) return std::nullopt;
            *pos = i + 1;
            return word.get<std::string>();
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::optional<std::string>> CommandWords(std::string_view command) {
    std::vector<std::optional<std::string>> words;
    size_t pos = 0;
    for (;;) {
        while (pos < command.size() && command[pos] == ' ') ++pos;
        if (pos == command.size()) return words;
        if (command[pos] == '"') {
            auto word = ParseQuoted(command, &pos);
            if (!word) return {};
            words.push_back(std::move(word));
            continue;
        }
        size_t end = command.find(' ', pos);
        std::string_view word = command.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (word == "-") words.push_back(std::nullopt);
        else words.push_back(std::string(word));
        pos = end == std::string_view::npos ? command.size() : end;
    }
}

std::string CommandWord(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : "-";
}

}  // namespace hostce::automation
