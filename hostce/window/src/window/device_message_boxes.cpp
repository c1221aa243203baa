// Message boxes of every program of the device, in a file that outlives the programs.
#include "device_message_boxes.h"

#include <unistd.h>

#include <map>
#include <tuple>

#include "hostce/process_identity.h"
#include "hostce/record_fields.h"
#include "hostce/append_file.h"
#include "hostce/device_dir.h"
#include "hostce/utf.h"

namespace hostce::win {
namespace {

// Record lines:
//   "shown" pid start-time program box style owner text caption
//   "answer" pid start-time box answer
std::filesystem::path BoxFile() { return DevicePath("message-boxes"); }

// Keeps the device's message boxes in a file that processes append to, and rebuilds their state
// from it. RecordBoxShown and RecordBoxAnswered each write one line through Append, which puts the
// kind and the process identity in front. DeviceMessageBoxes replays the lines in file order,
// joins answers to boxes, and finally checks whether the owners of open boxes still run.
std::vector<std::string> Identity() {
    int pid = int(::getpid());
    return {std::to_string(pid), std::to_string(ProcessStartTime(pid).value_or(0))};
}

void Append(const std::string& kind, const std::vector<std::string>& fields) {
    std::vector<std::string> line{kind};
    for (auto& f : Identity()) line.push_back(f);
    line.insert(line.end(), fields.begin(), fields.end());
    AppendToFile(BoxFile(), RecordLine(line));
}

HWND HandleField(const std::string& text) {
    return reinterpret_cast<HWND>(ParseHexHandle(text).value_or(0));
}

}  // namespace

void RecordBoxShown(const hostce::window::MessageBoxRecord& r) {
    Append("shown", {CurrentProgramName(), HexHandle(uintptr_t(r.box)), std::to_string(r.style),
                     HexHandle(uintptr_t(r.owner)), ToUtf8(r.text), ToUtf8(r.caption)});
}

void RecordBoxAnswered(HWND box, int answer) {
    Append("answer", {HexHandle(uintptr_t(box)), std::to_string(answer)});
}

}  // namespace hostce::win

namespace hostce::window {

std::vector<DeviceMessageBox> DeviceMessageBoxes() {
    std::vector<DeviceMessageBox> boxes;
    std::vector<uint64_t> start_times;
    // The start time is part of the key because the system reuses process ids, and a handle means
    // something only within its process.
    std::map<std::tuple<int, uint64_t, HWND>, size_t> index;
    for (const auto& f : ParseRecords(ReadWholeFile(hostce::win::BoxFile()))) {
        if (f.size() < 5) continue;
        int pid = std::atoi(f[1].c_str());
        uint64_t start = std::strtoull(f[2].c_str(), nullptr, 10);
        // A "shown" line has the program name before the box, an "answer" line does not. The
        // minimum of five fields makes both positions valid.
        HWND box = hostce::win::HandleField(f[f[0] == "shown" ? 4 : 3]);
        if (f[0] == "shown" && f.size() >= 9) {
            // A handle used again by the same process overwrites the entry, so a later answer goes
            // to the newest box.
            index[{pid, start, box}] = boxes.size();
            boxes.push_back(DeviceMessageBox{pid, f[3], box, ToUtf16(f[7]), ToUtf16(f[8]),
                                             UINT(std::strtoul(f[5].c_str(), nullptr, 10)),
                                             hostce::win::HandleField(f[6]), 0, DeviceBoxState::Open});
            start_times.push_back(start);
        } else if (f[0] == "answer") {
            auto it = index.find({pid, start, box});
            if (it == index.end()) continue;
            boxes[it->second].answer = std::atoi(f[4].c_str());
            boxes[it->second].state = DeviceBoxState::Answered;
        }
    }
    // Done after the whole file is read, so an answered box stays Answered even when its process
    // has ended. start_times runs parallel to boxes.
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].state == DeviceBoxState::Open && !ProcessLives(boxes[i].pid, start_times[i]))
            boxes[i].state = DeviceBoxState::OwnerGone;
    return boxes;
}

}  // namespace hostce::window
