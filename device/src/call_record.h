// Appending to the record of library calls (device/library_calls.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace device {

void RecordCall(std::string entry);

// "[20 00 00]": bytes in upper-case hex; "0" for no bytes pointer.
std::string HexBytes(const uint8_t* bytes, std::size_t count);

}  // namespace device
