// Message box records of the device's programs.
#include "message_boxes.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include <windows.h>

#include "hostce/remote_automation.h"

namespace emulator {

namespace {

struct AnswerNameEntry {
    int answer;
    const char* name;
};
constexpr AnswerNameEntry kAnswers[] = {{IDOK, "OK"}, {IDCANCEL, "CANCEL"}, {IDYES, "YES"}, {IDNO, "NO"}};

}  // namespace

std::vector<DeviceBox> DeviceMessageBoxes() {
    // Each serving program reports its own boxes, one line each.
    static const std::regex line(R"re(^\S+ style=(\d+) answer=(-?\d+) caption="(.*)" text="(.*)"$)re");
    std::vector<DeviceBox> boxes;
    for (const auto& program : hostce::automation::ServingPrograms()) {
        auto reply = hostce::automation::ExecuteIn(program.pid, "boxes");
        if (!reply) continue;
        std::istringstream in(*reply);
        std::string text;
        std::smatch m;
        while (std::getline(in, text))
            if (std::regex_match(text, m, line))
                boxes.push_back({program.pid, m[4], m[3], uint32_t(std::stoul(m[1])), std::stoi(m[2])});
    }
    return boxes;
}

Json BoxJson(const DeviceBox& box) {
    Json j;
    j.Set("pid", box.pid);
    j.Set("text", box.text);
    j.Set("caption", box.caption);
    j.Set("style", box.style);
    j.Set("answer", AnswerName(box.answer));
    return j;
}

std::string BoxLine(const DeviceBox& box) {
    std::ostringstream out;
    out << '"' << box.text << "\" (caption \"" << box.caption << "\", style 0x" << std::hex << box.style << std::dec
        << ", pid " << box.pid << "): " << AnswerName(box.answer);
    return out.str();
}

std::string AnswerName(int answer) {
    if (answer == 0) return "open";
    for (const auto& a : kAnswers)
        if (a.answer == answer) return a.name;
    return std::to_string(answer);
}

int AnswerFromName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    for (const auto& a : kAnswers)
        if (name == a.name) return a.answer;
    return 0;
}

}  // namespace emulator
