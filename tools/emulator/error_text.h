// Platform error codes in words a user understands, the number after them for reference.
#pragma once

#include <cstdint>
#include <string>

namespace emulator {

// "not a Windows program (error 193)"; "error N" for a code without words.
std::string ErrorText(uint32_t error);

}  // namespace emulator
