// Message box records of the device's programs.
#include "message_boxes.h"

#include <algorithm>
#include <sstream>

#include <windows.h>

#include "cli.h"
#include "hostce/record_fields.h"
#include "hostce/utf.h"

namespace emulator {

namespace {

struct AnswerNameEntry {
    int answer;
    const char* name;
};
// The one table for both directions, read by AnswerName and AnswerFromName; an answer added here
// is known to both.
constexpr AnswerNameEntry kAnswers[] = {{IDOK, "OK"}, {IDCANCEL, "CANCEL"}, {IDYES, "YES"}, {IDNO, "NO"}};

// The wording for people, used by BoxLine; BoxJson writes fixed tokens for the same states, so a
// new state needs a text in both.
std::string StateName(const hostce::window::DeviceMessageBox& box) {
    switch (box.state) {
        case hostce::window::DeviceBoxState::Open: return "open";
        case hostce::window::DeviceBoxState::Answered: return "answered " + AnswerName(box.answer);
        case hostce::window::DeviceBoxState::OwnerGone: return "unanswered, its program ended";
    }
    return "unknown";
}

}  // namespace

Json BoxJson(const hostce::window::DeviceMessageBox& box) {
    Json j;
    j.Set("pid", box.pid);
    j.Set("program", box.program);
    j.Set("text", hostce::ToUtf8(box.text));
    j.Set("caption", hostce::ToUtf8(box.caption));
    j.Set("style", box.style);
    j.Set("state", box.state == hostce::window::DeviceBoxState::Open        ? "open"
                   : box.state == hostce::window::DeviceBoxState::Answered ? "answered"
                                                                            : "owner-gone");
    // An answer of 0 stands for none given, so the member is present but holds an empty Json
    // instead of a name.
    j.Set("answer", box.answer ? Json(AnswerName(box.answer)) : Json());
    return j;
}

// Takes a position in the record list, typically the count noted before an action, and returns the
// earliest match from there on. A position past the end finds nothing.
std::optional<Json> OpenBoxSince(int pid, size_t from) {
    auto boxes = hostce::window::DeviceMessageBoxes();
    for (size_t i = from; i < boxes.size(); ++i)
        if (boxes[i].pid == pid && boxes[i].state == hostce::window::DeviceBoxState::Open) return BoxJson(boxes[i]);
    return std::nullopt;
}

bool OpenBefore(int pid, const std::string& hwnd, size_t from) {
    auto boxes = hostce::window::DeviceMessageBoxes();
    // Without the min, a larger `from` would make resize append default records. With 5 records
    // and `from` 3, records 0 to 2 remain.
    boxes.resize(std::min(boxes.size(), from));
    return std::any_of(boxes.begin(), boxes.end(), [&](const hostce::window::DeviceMessageBox& b) {
        return b.pid == pid && b.state == hostce::window::DeviceBoxState::Open && hostce::HexHandle(uintptr_t(b.box)) == hwnd;
    });
}

std::string BoxLine(const hostce::window::DeviceMessageBox& box) {
    std::ostringstream out;
    // std::dec must follow the style, or the pid would print in hexadecimal too: 300 as 12c.
    out << Quoted(box.text) << " (caption " << Quoted(box.caption) << ", style 0x"
        << std::hex << box.style << std::dec << ", " << box.program << " pid " << box.pid << "): " << StateName(box);
    return out.str();
}

// An answer outside the table comes back as its decimal number, which AnswerFromName does not turn
// back.
std::string AnswerName(int answer) {
    for (const auto& a : kAnswers)
        if (a.answer == answer) return a.name;
    return std::to_string(answer);
}

int AnswerFromName(std::string name) {
    // toupper is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the unsigned char.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    for (const auto& a : kAnswers)
        if (name == a.name) return a.answer;
    return 0;
}

}  // namespace emulator
