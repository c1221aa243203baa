// Following the scans of a press or an answer, and their report.
#include "scan_watch.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/input_stream.h"
#include "emulator.h"
#include "hostce/debug_record.h"
#include "hostce/kernel.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "listener.h"
#include "message_boxes.h"
#include "programs.h"

namespace emulator {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBeginLimit = std::chrono::seconds(10);  // from the trigger's take to the scan's start
constexpr auto kScanLimit = std::chrono::seconds(120);
// After the last scan ended, how long no further scan must begin.
constexpr auto kQuiet = std::chrono::milliseconds(300);
// A trigger still set with no thread waiting for it: a scan trigger thread between its reset and
// its wait takes it within a few instructions; one that leaves it this long is busy with a scan.
constexpr auto kBusyAfter = std::chrono::milliseconds(100);
constexpr char16_t kTriggerEvent[] = u"TagTriggerEvent";
constexpr char16_t kSuspendedLine[] =
    u"Can't scan because we are suspended.  You are lucky if you ever see this messsage\r\n";

struct Scans {
    size_t begins = 0, ends = 0;
    std::vector<SeenEvent> events;
};

// One press's own scan among the events from record `before` on: the first "RfidBeginScan" and
// the first "RfidEndScan" after it. An end before it closes a scan that was under way at the
// press; its typing ends at that end's input count, where this scan's may start.
struct OwnScan {
    Scans scans;
    std::optional<uint64_t> typed_from;  // the earlier scan's end
    std::optional<uint64_t> typed_to;    // this scan's end
    bool Begun() const { return scans.begins > 0; }
    bool Ended() const { return scans.ends > 0; }
};

OwnScan FindOwnScan(size_t before) {
    OwnScan own;
    auto all = SeenEvents();
    for (size_t i = before; i < all.size() && !own.Ended(); ++i) {
        bool begin = all[i].name == "RfidBeginScan";
        if (!own.Begun() && !begin) {
            if (all[i].input) own.typed_from = all[i].input;
            continue;
        }
        if (own.Begun() && begin) continue;  // a scan of its own cannot begin twice
        (begin ? own.scans.begins : own.scans.ends) += 1;
        own.scans.events.push_back(all[i]);
        if (!begin && all[i].input) own.typed_to = all[i].input;
    }
    return own;
}

// The scan events from record `before` on. Without `leading_end`, an "RfidEndScan" before the
// first "RfidBeginScan" is left out: it ends a scan that was under way before.
Scans Since(size_t before, bool leading_end) {
    Scans s;
    auto all = SeenEvents();
    for (size_t i = before; i < all.size(); ++i) {
        bool begin = all[i].name == "RfidBeginScan";
        if (!begin && s.begins == 0 && s.ends == 0 && !leading_end) continue;
        (begin ? s.begins : s.ends) += 1;
        s.events.push_back(all[i]);
    }
    return s;
}

uint32_t TriggerCount(unsigned hostce::kernel::EventSnapshot::*field) {
    auto trigger = hostce::kernel::FindEvent(kTriggerEvent);
    return trigger ? (*trigger).*field : 0;
}

// Sets of "RfidBeginScan" as the kernel counts them (the listener holds it open): unlike the
// listener's records, they are there as soon as a scan has begun.
uint32_t BeginSets() {
    auto begin = hostce::kernel::FindEvent(u"RfidBeginScan");
    return begin ? begin->sets : 0;
}

}  // namespace

struct ScanWatch::Outcome {
    // "scanned", "message-box", "refused-suspended", "discarded", "ignored", "no-trigger",
    // "no-scan", "ended", or "timed-out"
    std::string name = "timed-out";
    Scans scans;
    std::optional<Json> box;
    // The input stream's part that is this watch's typing; none when it typed nothing.
    std::optional<std::pair<size_t, size_t>> typed;
};

const char* OutcomeName(uint32_t data) {
    switch (data) {
        case 1: return "tag read";
        case 2: return "no tag";
        case 3: return "read error";
    }
    return "unknown outcome";
}

ScanWatch::ScanWatch(int tagwright_pid)
    : pid_(tagwright_pid),
      events_before_(SeenEvents().size()),
      input_before_(device::ReadInputEvents().size()),
      boxes_before_(hostce::window::DeviceMessageBoxes().size()),
      log_before_(hostce::debug::ReadDebugLog().size()),
      trigger_sets_before_(TriggerCount(&hostce::kernel::EventSnapshot::sets)),
      trigger_takes_before_(TriggerCount(&hostce::kernel::EventSnapshot::takes)),
      begin_sets_before_(BeginSets()) {}

bool ScanWatch::ScanUnderWay() const {
    auto all = SeenEvents();
    size_t begins = 0, ends = 0;
    for (size_t i = 0; i < events_before_ && i < all.size(); ++i) (all[i].name == "RfidBeginScan" ? begins : ends) += 1;
    return begins > ends;
}

namespace {

bool WroteSince(size_t from, const std::u16string& line) {
    auto log = hostce::debug::ReadDebugLog();
    for (size_t i = from; i < log.size(); ++i)
        if (log[i] == line) return true;
    return false;
}

}  // namespace

ScanWatch::Triggers ScanWatch::TriggersSince() const {
    return {TriggerCount(&hostce::kernel::EventSnapshot::sets) - trigger_sets_before_,
            TriggerCount(&hostce::kernel::EventSnapshot::takes) - trigger_takes_before_};
}

void ScanWatch::WaitForPress(bool trigger_started, Report& report, const std::function<void()>& decided) {
    Outcome o;
    if (!trigger_started) {
        decided();
        o.name = "no-trigger";
        report.Line("the press started no TagTrigger: no scan");
        return ReportScans(o, report);
    }
    std::optional<Clock::time_point> taken_at, unclaimed_since;
    OwnScan own;
    auto finish = [&o](const char* name) {
        o.name = name;
        return true;
    };
    WaitFor(
        [&] {
            auto now = Clock::now();
            // The end and the box are looked at before the events, so that the events read
            // include every one signalled before them.
            bool ended = ProgramEnded(pid_);
            auto trigger = hostce::kernel::FindEvent(kTriggerEvent);
            // Only this press's trigger can have been taken since the watch began: another
            // press waits until this one's fate is known. What happens before a take is not ours.
            bool taken = trigger && trigger->takes != trigger_takes_before_;
            o.box = taken ? OpenBoxSince(pid_, boxes_before_) : std::nullopt;
            own = FindOwnScan(events_before_);
            if (ended) return finish("ended");
            if (o.box) return finish("message-box");
            if (own.Begun()) {
                decided();
                return own.Ended() && finish("scanned");
            }
            if (taken && WroteSince(log_before_, kSuspendedLine)) return finish("refused-suspended");
            // TagTrigger has ended: a trigger it set is counted by now.
            if (!trigger || trigger->sets == trigger_sets_before_) return finish("no-trigger");
            if (taken) {
                // Taken, and the thread waits for the next trigger with no scan begun and no
                // refusal (the kernel counts a begin before the listener's records show it). With
                // a box of the program open from before this press, a scan waits in it and the
                // program discarded the trigger; otherwise it took the button as still held.
                if (trigger->untimed_waiters > 0 && BeginSets() == begin_sets_before_ &&
                    !WroteSince(log_before_, kSuspendedLine))
                    return finish(OpenBoxSince(pid_, 0) ? "discarded" : "ignored");
                if (!taken_at) taken_at = now;
                return now - *taken_at > kBeginLimit && finish("no-scan");
            }
            // Reset before any wait took it: the busy thread's next wait has discarded it.
            if (!trigger->signalled) return finish("discarded");
            if (trigger->waiters > 0) {
                unclaimed_since.reset();
                return false;
            }
            if (!unclaimed_since) unclaimed_since = now;
            return now - *unclaimed_since >= kBusyAfter && finish("discarded");
        },
        kScanLimit, std::chrono::milliseconds(10));
    decided();
    o.scans = own.scans;
    if (own.Begun()) {
        size_t from = std::max<size_t>(input_before_, own.typed_from.value_or(0));
        size_t to = own.typed_to ? size_t(*own.typed_to) : device::CountInputEvents();
        o.typed = std::pair{from, std::max(from, to)};
    }
    if (o.name == "refused-suspended") report.Line("the program refused the scan: suspended");
    if (o.name == "discarded") report.Line("trigger discarded: a scan was running");
    if (o.name == "ignored")
        report.Line("trigger ignored: Tagwright took the scan button as still held from a press before");
    if (o.name == "no-trigger") report.Line("no trigger reached Tagwright: no scan");
    if (o.name == "no-scan") report.Line("Tagwright took the trigger, but no scan began");
    ReportScans(o, report);
}

void ScanWatch::WaitForScanEnd(Report& report) {
    if (!ScanUnderWay()) return;
    Outcome o;
    auto last_change = Clock::now();
    auto finish = [&o](const char* name) {
        o.name = name;
        return true;
    };
    WaitFor(
        [&] {
            bool ended = ProgramEnded(pid_);
            o.box = OpenBoxSince(pid_, boxes_before_);
            Scans scans = Since(events_before_, true);
            if (scans.events.size() != o.scans.events.size()) last_change = Clock::now();
            o.scans = std::move(scans);
            if (ended) return finish("ended");
            if (o.box) return finish("message-box");
            // The scan under way has ended once there is one end more than the scans begun since.
            return o.scans.ends > o.scans.begins && Clock::now() - last_change >= kQuiet && finish("scanned");
        },
        kScanLimit, std::chrono::milliseconds(10));
    o.typed = std::pair{input_before_, device::CountInputEvents()};
    ReportScans(o, report);
}

void ScanWatch::ReportScans(const Outcome& o, Report& report) const {
    report.Set("outcome", o.name);
    Json scans = Json::MakeArray();
    for (const auto& e : o.scans.events) {
        if (e.name != "RfidEndScan") continue;
        scans.Push(Json().Set("outcome", e.data).Set("meaning", OutcomeName(e.data)));
        report.Line("scan ended: RfidEndScan " + std::to_string(e.data) + " (" + OutcomeName(e.data) + ")");
    }
    Json events = Json::MakeArray();
    for (const auto& e : o.scans.events) events.Push(Json().Set("event", e.name).Set("data", e.data));
    report.Set("events", std::move(events));
    report.Set("scans", std::move(scans));
    if (o.box) {
        report.Set("box", *o.box);
        report.Line("the scan waits in a message box: " + Quoted(hostce::ToUtf16((*o.box)["text"].AsString())) +
                    " (answer it with: tagwright-emu answer OK)");
    }
    if (o.name == "timed-out") report.Line("the scan did not end in time");
    if (o.name == "ended") report.Line("Tagwright ended meanwhile");
    report.Set("tagwright_ended", o.name == "ended");

    ReportTyped(o.typed ? o.typed->first : 0, o.typed ? o.typed->second : 0, report);
}

void ScanWatch::ReportTyped(size_t from, size_t to, Report& report) const {
    std::vector<device::InputEvent> typed_events;
    if (to > from) {
        typed_events = device::ReadInputEventsFrom(from);
        typed_events.resize(std::min(typed_events.size(), to - from));
    }
    auto decoded = device::DecodeUsLayout(typed_events);
    report.Set("typed", hostce::ToUtf8(decoded.text));
    report.Set("key_events", typed_events.size());
    report.Set("anomalies", decoded.anomalies.size());
    report.Line("typed: \"" + Visible(decoded.text) + "\" (" + std::to_string(typed_events.size()) + " key events" +
                (decoded.anomalies.empty() ? "" : ", " + std::to_string(decoded.anomalies.size()) + " anomalies") + ")");
}

}  // namespace emulator
