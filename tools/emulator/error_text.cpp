// Words for the platform's error codes that the emulator's commands meet.
#include "error_text.h"

#include <windows.h>

namespace emulator {

namespace {

// Pairs platform error codes with plain words, which ErrorText looks up one by one and puts before
// the number.
struct ErrorWords {
    uint32_t error;
    const char* words;
};
constexpr ErrorWords kErrorWords[] = {
    {ERROR_FILE_NOT_FOUND, "no such file"},
    {ERROR_PATH_NOT_FOUND, "no such folder"},
    {ERROR_ACCESS_DENIED, "access denied"},
    {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
    {ERROR_OUTOFMEMORY, "not enough memory"},
    {ERROR_INVALID_PARAMETER, "a bad parameter"},
    {ERROR_BAD_EXE_FORMAT, "not a Windows program"},
    {ERROR_ALREADY_EXISTS, "it exists already"},
    {ERROR_MORE_DATA, "more data than fits"},
};

}  // namespace

std::string ErrorText(uint32_t error) {
    // The number stays in the text even when words are found, since two codes share "not enough
    // memory": code 5 gives "access denied (error 5)", an unlisted 1234 just "error 1234".
    std::string number = "error " + std::to_string(error);
    for (const auto& e : kErrorWords)
        if (e.error == error) return std::string(e.words) + " (" + number + ")";
    return number;
}

}  // namespace emulator
