// The device's record of program runs: start and end lines appended by each program.
#include "hostce/program_record.h"

#include <unistd.h>

#include <map>

#include "hostce/process_identity.h"
#include "hostce/record_fields.h"
#include "hostce/append_file.h"
#include "hostce/device_dir.h"

namespace hostce {
namespace {

// Record lines: "start" pid start-time name command-line, "end" pid start-time exit-code.
void Append(const std::vector<std::string>& fields) { AppendToFile(ProgramRecordPath(), RecordLine(fields)); }

std::string OwnStartTime() { return std::to_string(ProcessStartTime(int(getpid())).value_or(0)); }

// The runs as the record holds them: running until their end line.
std::vector<ProgramRun> ReadRuns() {
    std::vector<ProgramRun> runs;
    std::map<std::pair<int, uint64_t>, size_t> index;
    for (const auto& f : ParseRecords(ReadWholeFile(ProgramRecordPath()))) {
        if (f.size() < 4) continue;
        std::pair<int, uint64_t> key{std::atoi(f[1].c_str()), std::strtoull(f[2].c_str(), nullptr, 10)};
        if (f[0] == "start" && f.size() >= 5) {
            index[key] = runs.size();
            runs.push_back(ProgramRun{key.first, key.second, f[3], f[4], RunState::Running, std::nullopt});
        } else if (f[0] == "end") {
            auto it = index.find(key);
            if (it == index.end()) continue;
            runs[it->second].state = RunState::Ended;
            runs[it->second].exit_code = uint32_t(std::strtoul(f[3].c_str(), nullptr, 10));
        }
    }
    return runs;
}

}  // namespace

std::filesystem::path ProgramRecordPath() { return DevicePath("program-runs"); }

void RecordProgramStart(const std::string& name, const std::string& command_line) {
    SetCurrentProgramName(name);
    Append({"start", std::to_string(getpid()), OwnStartTime(), name, command_line});
}

void RecordProgramEnd(uint32_t exit_code) {
    Append({"end", std::to_string(getpid()), OwnStartTime(), std::to_string(exit_code)});
}

std::vector<ProgramRun> ProgramRuns() {
    std::vector<ProgramRun> runs = ReadRuns();
    std::vector<size_t> gone;
    for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i].state == RunState::Running && !ProcessLives(runs[i].pid, runs[i].start_time)) gone.push_back(i);
    if (gone.empty()) return runs;
    // A program writes its end line before it exits: one that ended after the first read has
    // its line in a second read. The record only grows (unless a reset empties it), so a run
    // keeps its index.
    std::vector<ProgramRun> again = ReadRuns();
    for (size_t i : gone) {
        bool ended = i < again.size() && again[i].pid == runs[i].pid && again[i].state == RunState::Ended;
        if (ended) runs[i] = again[i];
        else runs[i].state = RunState::Died;
    }
    return runs;
}

}  // namespace hostce
