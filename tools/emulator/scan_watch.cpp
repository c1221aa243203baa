// Waiting for the scans of a press, and their report.
#include "scan_watch.h"

#include <chrono>

#include "device/input_stream.h"
#include "hostce/utf.h"
#include "emulator.h"
#include "listener.h"
#include "programs.h"

namespace emulator {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBeginLimit = std::chrono::seconds(10);  // from the press's end to the scan's start
constexpr auto kScanLimit = std::chrono::seconds(120);
// After the last scan ended, how long no further scan must begin.
constexpr auto kQuiet = std::chrono::milliseconds(300);

struct Progress {
    size_t begins = 0, ends = 0;
    std::vector<SeenEvent> events;
};

Progress Since(size_t before) {
    Progress p;
    auto all = SeenEvents();
    for (size_t i = before; i < all.size(); ++i) {
        (all[i].name == "RfidBeginScan" ? p.begins : p.ends) += 1;
        p.events.push_back(all[i]);
    }
    return p;
}

}  // namespace

const char* OutcomeName(uint32_t data) {
    switch (data) {
        case 1: return "tag read";
        case 2: return "no tag";
        case 3: return "read error";
    }
    return "unknown outcome";
}

ScanWatch::ScanWatch(int tagwright_pid)
    : pid_(tagwright_pid), events_before_(SeenEvents().size()), input_before_(device::ReadInputEvents().size()) {}

void ScanWatch::Wait(bool trigger_started, Report& report) {
    const auto start = Clock::now();
    auto last_change = start;
    Progress p;
    std::optional<Json> box;
    bool ended = false;
    WaitFor(
        [&] {
            if (!trigger_started) return true;
            Progress now = Since(events_before_);
            if (now.events.size() != p.events.size()) last_change = Clock::now();
            p = std::move(now);
            auto run = FindRun(pid_);
            if (!run || run->state != hostce::RunState::Running) return ended = true;
            if (auto tree = WindowTree(pid_); tree && FindOpenBox(*tree)) {
                box = *FindOpenBox(*tree);
                return true;
            }
            if (p.begins == 0) return Clock::now() - start > kBeginLimit;
            return p.ends >= p.begins && Clock::now() - last_change >= kQuiet;
        },
        kScanLimit, std::chrono::milliseconds(10));

    Json scans = Json::MakeArray();
    for (const auto& e : p.events) {
        if (e.name != "RfidEndScan") continue;
        scans.Push(Json().Set("outcome", e.data).Set("meaning", OutcomeName(e.data)));
        report.Line("scan ended: RfidEndScan " + std::to_string(e.data) + " (" + OutcomeName(e.data) + ")");
    }
    if (p.begins == 0 && !box) report.Line(trigger_started ? "no scan began" : "the press started no TagTrigger: no scan");
    Json events = Json::MakeArray();
    for (const auto& e : p.events) events.Push(Json().Set("event", e.name).Set("data", e.data));
    report.Set("events", std::move(events));
    report.Set("scans", std::move(scans));
    if (box) {
        report.Set("box", *box);
        report.Line("the scan waits in a message box: \"" + (*box)["text"].AsString() +
                    "\" (answer it with: tagwright-emu answer OK)");
    }
    if (ended) report.Line("Tagwright ended meanwhile");
    report.Set("tagwright_ended", ended);

    auto input = device::ReadInputEvents();
    std::vector<device::InputEvent> typed_events(input.begin() + long(std::min(input_before_, input.size())), input.end());
    auto decoded = device::DecodeUsLayout(typed_events);
    report.Set("typed", hostce::ToUtf8(decoded.text));
    report.Set("key_events", typed_events.size());
    report.Set("anomalies", decoded.anomalies.size());
    report.Line("typed: \"" + Visible(decoded.text) + "\" (" + std::to_string(typed_events.size()) + " key events" +
                (decoded.anomalies.empty() ? "" : ", " + std::to_string(decoded.anomalies.size()) + " anomalies") + ")");
}

}  // namespace emulator
