// Message boxes of every program of the device: shown and answered, or still open.
#pragma once

#include <string>
#include <vector>

#include "json.h"

namespace emulator {

struct DeviceBox {
    int pid = 0;
    std::string text, caption;  // UTF-8
    uint32_t style = 0;
    int answer = 0;  // IDOK, IDYES, ...; 0 while open
};

// Oldest first.
std::vector<DeviceBox> DeviceMessageBoxes();
Json BoxJson(const DeviceBox& box);
std::string BoxLine(const DeviceBox& box);
// The name of an answer (IDOK -> "OK"), "open" for 0.
std::string AnswerName(int answer);
// IDOK.. from "OK", "YES", "NO", "CANCEL" (any case); 0 for others.
int AnswerFromName(std::string name);

}  // namespace emulator
