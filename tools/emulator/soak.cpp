// The soak: a seeded random mix of a shift's use on a fresh handheld, every press checked
// against what must happen, and the running program's resources watched for growth.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <windows.h>

#include "device/input_stream.h"
#include "device/keyboard_driver.h"
#include "device/rfid.h"
#include "emulator.h"
#include "hostce/append_file.h"
#include "hostce/debug_record.h"
#include "hostce/kernel.h"
#include "hostce/utf.h"
#include "listener.h"
#include "programs.h"

namespace emulator {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kTimeScale[] = "10";                       // device time runs ten times faster
constexpr auto kScanLimit = std::chrono::seconds(20);     // a press without its outcome by then hangs
constexpr auto kQuiet = std::chrono::milliseconds(300);   // no further scan after the last check
constexpr int kWarmUpScans = 30;                          // scans before a run's resources are taken as its baseline
constexpr long kMemoryToleranceKb = 512;                  // resident memory noise that is not a leak
// Under a sanitizer, freed memory waits in its quarantine and shadow memory grows with use, so
// resident memory says nothing of leaks there; the leak sanitizer checks them at exit instead.
// (GCC tells a sanitizer by a macro, clang by a feature.)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SOAK_UNDER_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SOAK_UNDER_SANITIZER
#endif
#endif
#ifdef SOAK_UNDER_SANITIZER
constexpr bool kResidentMemoryMeansLeaks = false;
#else
constexpr bool kResidentMemoryMeansLeaks = true;
#endif
constexpr double kLatitude = 45.5, kLongitude = -122.25;  // the fix the soak gives the receiver

// The GPS element for the fix above, in each display format (0 decimal degrees, 1 degrees and
// minutes, other values degrees, minutes and seconds).
std::string GpsText(uint32_t display_format) {
    if (display_format == 0) return "<45.50000000,-122.25000000>";
    if (display_format == 1) return "<45 30.000000N,122 15.000000W>";
    return "<45 30 0.0000N,122 15 0.0000W>";
}

// What the program's settings and the handheld's state are, as the soak set them.
struct Model {
    uint32_t format = 0;        // DataFormat: 4 prefix, 1 suffix 1, 2 suffix 2
    uint32_t codes[3] = {};     // element codes of prefix, suffix 1, suffix 2
    bool gps_fix = false;
    bool suspended = false;
    uint32_t read_power = 21;
    std::string gps_text;       // the GPS element as the program shows it
    std::string no_fix_text;    // the string table's text without a fix
};

// The element lists' entries the soak picks, by index, and the codes they store.
constexpr uint32_t kElementCodes[] = {0, 10, 13, 35, 36, 9, 71};
constexpr int kSlotBits[3] = {4, 1, 2};
constexpr int kSlotLists[3] = {1503, 1505, 1507};

std::string Element(const Model& m, uint32_t code) {
    switch (code) {
        case 0: return "";
        case 71: return m.gps_fix ? m.gps_text : m.no_fix_text;
    }
    return std::string(1, char(code));
}

std::string ExpectedRecord(const Model& m, const std::string& tag) {
    std::string record;
    if (m.format & 4) record += Element(m, m.codes[0]);
    record += tag;
    if (m.format & 1) record += Element(m, m.codes[1]);
    if (m.format & 2) record += Element(m, m.codes[2]);
    return record;
}

struct Tally {
    uint64_t scans = 0;           // presses that scanned, as expected
    uint64_t refused = 0;         // presses while suspended, refused as expected
    uint64_t discarded = 0;       // second triggers discarded as expected
    uint64_t lost = 0;            // a scan whose "RfidEndScan" never came, or came with other data
    uint64_t wrong = 0;           // a record typed otherwise than expected
    uint64_t extra = 0;           // scans nobody asked for
    uint64_t leaks = 0;
    uint64_t hangs = 0;
    uint64_t restarts = 0;
    double slowest_ms = 0;
    std::vector<std::string> faults;  // the first few, for the report
};

// Resources of the running program at one moment.
struct Resources {
    long descriptors = 0, threads = 0, resident_kb = 0;
    unsigned kernel_objects = 0;
};

long StatusField(int pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

Resources Measure(int pid) {
    Resources r;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++r.descriptors;
    r.threads = StatusField(pid, "Threads");
    r.resident_kb = StatusField(pid, "VmRSS");
    r.kernel_objects = hostce::kernel::LiveObjectCount();
    return r;
}

class Soak {
public:
    Soak(uint64_t scans, uint32_t seed, bool trace, Report& report)
        : target_(scans), random_(seed), trace_(trace), report_(report) {}

    void Run() {
        Do("init");
        Do("install", {"--answer", "YES"});
        model_.no_fix_text = TableString(4035);
        model_.gps_text = GpsText(GpsDisplayFormat());
        SetKeystrokeDelay();
        StartTagwright();
        EnsureListener();
        while (tally_.scans + tally_.refused + tally_.discarded < target_) {
            int roll = Pick(0, 999);
            if (roll < 20 && !model_.suspended) Suspend();
            else if (model_.suspended && roll < 300) Resume();
            else if (roll < 60) SetFix(Pick(0, 1) == 1);
            else if (roll < 90 && !model_.suspended) ChangeSettings();
            else if (roll < 120 && !model_.suspended) DoubleTrigger();
            else if (roll < 125 && !model_.suspended) KillAndRestart();
            else Press();
            if (tally_.faults.size() >= 20) break;  // enough to go on
        }
        if (model_.suspended) Resume();
        ExpectQuiet();
        CheckResources();
    }

    const Tally& tally() const { return tally_; }

private:
    // One emulator command, its report kept out of the soak's output.
    Json Do(const char* name, std::vector<std::string> words = {}) {
        Trace(name, words);
        Report quiet(name, true);
        Args args(words);
        Perform(*FindCommand(name), args, quiet);
        return quiet.Data();
    }

    // With --trace, every action on its own line.
    void Trace(const std::string& action, const std::vector<std::string>& words = {}) {
        if (!trace_) return;
        std::string line = "  " + action;
        for (const auto& w : words) line += " " + w;
        report_.Line(line);
    }

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    void Fault(const std::string& what) {
        if (tally_.faults.size() < 20) tally_.faults.push_back(what);
        report_.Line("fault: " + what);
    }

    std::string TableString(UINT id) {
        HMODULE table = LoadLibraryExW(u"\\Windows\\TagLexicon_0409.dll", NULL, LOAD_LIBRARY_AS_DATAFILE);
        WCHAR text[260] = {};
        if (table) LoadStringW(table, id, text, 260);
        if (table) FreeLibrary(table);
        return hostce::ToUtf8(text);
    }

    uint32_t GpsDisplayFormat() { return MachineDword(u"ControlPanel\\GPS Settings", u"DisplayFormat", 2); }

    // Starts Tagwright; a start that does not come up clean is a fault. Resources are taken
    // as the run's baseline after its warm-up scans.
    void StartTagwright() {
        Json start = Do("start");
        if (start["box"].IsObject()) {
            // Answered, the box ends the run that showed it; the next start begins afresh.
            Fault("Tagwright did not come up clean: \"" + BoxText(start["box"]) + "\"");
            Do("answer", {"OK"});
            int failed = int(start["pid"].AsInt());
            WaitFor([&] { return ProgramEnded(failed); }, kScanLimit);
            start = Do("start");
        }
        auto run = RunningProgram(kTagwright);
        if (!run || start["state"].AsString() != "running")
            throw CommandError("Tagwright is not running: " + start["state"].AsString());
        // The scans type into the window in front: Tagwright's own dialog would take none.
        Do("ok");
        pid_ = run->pid;
        baseline_.reset();
        scans_in_run_ = 0;
        SyncRecords();
    }

    // Takes the records' current ends as the place the next check starts from.
    void SyncRecords() {
        SeenEventsSince(&events_offset_);
        input_index_ += device::ReadInputEventsFrom(input_index_).size();
        log_offset_ += hostce::ReadFileFrom(hostce::debug::DebugLogPath(), log_offset_).size();
    }

    std::u16string TypedSince() {
        auto events = device::ReadInputEventsFrom(input_index_);
        input_index_ += events.size();
        auto decoded = device::DecodeUsLayout(events);
        // The element "nothing" is typed as virtual key 0, which types no character.
        size_t anomalies = std::count_if(decoded.anomalies.begin(), decoded.anomalies.end(), [](const auto& a) {
            return !(a.kind == device::AnomalyKind::kNoCharacter && a.vk == 0);
        });
        if (anomalies != 0) Fault("the key events of a record have " + std::to_string(anomalies) + " anomalies");
        return decoded.text;
    }

    // Waits for `ends` "RfidEndScan" records since the last check; the events seen.
    std::vector<SeenEvent> WaitForEnds(size_t ends) {
        std::vector<SeenEvent> seen;
        size_t seen_ends = 0;
        auto deadline = Clock::now() + kScanLimit;
        while (seen_ends < ends && Clock::now() < deadline) {
            for (auto& e : SeenEventsSince(&events_offset_)) {
                seen_ends += e.name == "RfidEndScan";
                seen.push_back(e);
            }
            if (seen_ends < ends) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return seen;
    }

    // The scan trigger thread takes a trigger only in its idle wait, which has no time limit;
    // right after a scan it may still sample a held button, and a trigger then is discarded.
    bool WaitForIdleTrigger() {
        bool idle = WaitFor(
            [] {
                auto trigger = hostce::kernel::FindEvent(u"TagTriggerEvent");
                return trigger && trigger->untimed_waiters > 0;
            },
            kScanLimit, std::chrono::milliseconds(1));
        if (!idle) {
            ++tally_.hangs;
            Fault("the scan trigger thread did not come back to its wait");
        }
        return idle;
    }

    void PlaceField(std::string* tag, bool* expect_tag) {
        device::rfid::ClearField();
        int kind = Pick(0, 9);
        *expect_tag = kind < 8;
        if (!*expect_tag) return;
        static const char kHex[] = "0123456789ABCDEF";
        *tag = "E200";
        for (int i = 0; i < 20; ++i) *tag += kHex[Pick(0, 15)];
        // Most tags answer at once; some only after a few reads, well inside the scan time.
        uint32_t from_read = kind < 6 ? 1 : uint32_t(Pick(2, 20));
        device::rfid::PlaceTag(hostce::ToUtf16(*tag), from_read);
    }

    void Press() {
        std::string tag;
        bool expect_tag = false;
        PlaceField(&tag, &expect_tag);
        uint32_t hold = Pick(0, 6) == 0 ? uint32_t(Pick(50, 300)) : 0;
        Trace("press 0" + (hold ? " --hold " + std::to_string(hold) : std::string()) + " with " +
              (expect_tag ? "tag " + tag : "no tag"));
        if (!WaitForIdleTrigger()) return;
        SyncRecords();
        auto start = Clock::now();
        auto pressed = device::keyboard::PressButton(0, hold, true);
        if (pressed.started.empty() || pressed.started[0].pid == 0) {
            Fault("the scan button started no TagTrigger");
            return;
        }
        if (model_.suspended) return ExpectRefusal();
        auto seen = WaitForEnds(1);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        CheckScan(seen, expect_tag ? 1 : 2, expect_tag ? ExpectedRecord(model_, tag) : "", ms);
    }

    void CheckScan(const std::vector<SeenEvent>& seen, uint32_t outcome, const std::string& record, double ms) {
        size_t ends = 0;
        for (const auto& e : seen) ends += e.name == "RfidEndScan";
        if (ends == 0) {
            ++tally_.hangs;
            ++tally_.lost;
            Fault("no \"RfidEndScan\" within " + std::to_string(kScanLimit.count()) + " s");
            return;
        }
        ++tally_.scans;
        ++scans_in_run_;
        tally_.slowest_ms = std::max(tally_.slowest_ms, ms);
        const SeenEvent& end = *std::find_if(seen.begin(), seen.end(), [](const SeenEvent& e) { return e.name == "RfidEndScan"; });
        if (end.data != outcome) {
            ++tally_.lost;
            Fault("\"RfidEndScan\" " + std::to_string(end.data) + ", expected " + std::to_string(outcome));
        }
        if (ends > 1 || seen.size() != 2) {
            ++tally_.extra;
            Fault(std::to_string(seen.size()) + " scan events for one press");
        }
        std::string typed = hostce::ToUtf8(TypedSince());
        if (typed != record) {
            ++tally_.wrong;
            Fault("typed \"" + Visible(hostce::ToUtf16(typed)) + "\", expected \"" + Visible(hostce::ToUtf16(record)) + "\"");
        }
        if (scans_in_run_ == kWarmUpScans) baseline_ = Measure(pid_);
        if (tally_.scans % 1000 == 0) report_.Line(std::to_string(tally_.scans) + " scans");
    }

    // While suspended the program refuses the scan and says so; no event, nothing typed.
    void ExpectRefusal() {
        const std::string refusal = "Can't scan because we are suspended";
        auto deadline = Clock::now() + kScanLimit;
        bool said = false;
        while (!said && Clock::now() < deadline) {
            std::string text = hostce::ReadFileFrom(hostce::debug::DebugLogPath(), log_offset_);
            said = text.find(refusal) != std::string::npos;
            if (!said) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!said) {
            ++tally_.hangs;
            Fault("a press while suspended was neither refused nor scanned");
            return;
        }
        ++tally_.refused;
        auto events = SeenEventsSince(&events_offset_);
        if (!events.empty()) {
            ++tally_.extra;
            Fault("a scan while suspended");
        }
        if (!TypedSince().empty()) {
            ++tally_.wrong;
            Fault("typed while suspended");
        }
    }

    // TagTrigger twice at once while no tag is in the field: one scan, the second trigger
    // discarded. A second TagTrigger that ended only after the scan's end may have started a
    // scan of its own rightly; such a round is not counted.
    void DoubleTrigger() {
        device::rfid::ClearField();
        Trace("TagTrigger twice with no tag");
        if (!WaitForIdleTrigger()) return;
        SyncRecords();
        PROCESS_INFORMATION first{}, second{};
        auto start = Clock::now();
        bool ok = CreateProcessW(u"\\Windows\\TagTrigger.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 nullptr, &first) &&
                  CreateProcessW(u"\\Windows\\TagTrigger.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 nullptr, &second);
        if (!ok) {
            Fault("TagTrigger could not be started twice");
            return;
        }
        WaitForSingleObject(first.hProcess, INFINITE);
        WaitForSingleObject(second.hProcess, INFINITE);
        for (HANDLE h : {first.hProcess, first.hThread, second.hProcess, second.hThread}) CloseHandle(h);
        std::vector<SeenEvent> seen = SeenEventsSince(&events_offset_);
        bool before_end = std::none_of(seen.begin(), seen.end(), [](const SeenEvent& e) { return e.name == "RfidEndScan"; });
        for (auto& e : WaitForEnds(1)) seen.push_back(e);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!before_end) {
            std::this_thread::sleep_for(kQuiet);
            SyncRecords();
            return;
        }
        std::this_thread::sleep_for(kQuiet);  // the time a second scan would need to begin
        for (auto& e : SeenEventsSince(&events_offset_)) seen.push_back(e);
        CheckScan(seen, 2, "", ms);
        ++tally_.discarded;
    }

    void Suspend() {
        Do("power", {"unattended"});
        model_.suspended = true;
        if (device::rfid::Powered()) Fault("the module is powered while the handheld is suspended");
    }

    void Resume() {
        Do("power", {"on"});
        model_.suspended = false;
        if (!device::rfid::Powered() || !device::rfid::Asleep()) Fault("the module did not come back asleep");
    }

    // Read at start only, so a run keeps the delay it started with; the record is the same.
    void SetKeystrokeDelay() {
        Do("reg", {"set", "HKLM\\Software\\Corvane\\Tagwright", "KeystrokeDelay", "dword",
                               std::to_string(Pick(0, 3))});
    }

    void SetFix(bool fix) {
        if (fix) Do("gps", {"fix", std::to_string(kLatitude), std::to_string(kLongitude)});
        else Do("gps", {"none"});
        model_.gps_fix = fix;
    }

    // Through the settings sheet, as a user would: a data format with elements, now and then a
    // new read power, which must reach the module at once.
    void ChangeSettings() {
        Do("start");  // brings the running Tagwright to the front
        Do("tap", {"1051"});
        Do("tab", {"3"});
        uint32_t format = uint32_t(Pick(0, 7));
        Do("pick", {"1501", std::to_string(format)});
        model_.format = format;
        for (int slot = 0; slot < 3; ++slot) {
            if (!(format & uint32_t(kSlotBits[slot]))) continue;
            int entry = Pick(0, int(std::size(kElementCodes)) - 1);
            Do("pick", {std::to_string(kSlotLists[slot]), std::to_string(entry)});
            model_.codes[slot] = kElementCodes[entry];
        }
        if (Pick(0, 2) == 0) {
            int entry = Pick(0, 17);
            Do("tab", {"2"});
            Do("pick", {"1406", std::to_string(entry)});
            model_.read_power = uint32_t(10 + entry);
            auto level = device::rfid::Parameter(18);
            if (!level || level->size() != 1 || (*level)[0] != model_.read_power * 10 - 50)
                Fault("read power " + std::to_string(model_.read_power) + " did not reach the module");
        }
        Do("ok");  // the sheet's OK
        Do("ok");  // the main status dialog's title bar button: back behind the home screen
    }

    void KillAndRestart() {
        CheckResources();
        Trace("kill Tagwright");
        kill(pid_, SIGKILL);
        if (!WaitFor([&] { return ProgramEnded(pid_); }, std::chrono::seconds(20))) Fault("a killed Tagwright lives on");
        ++tally_.restarts;
        model_.suspended = false;  // a new run starts awake, whatever the last one saw
        SetKeystrokeDelay();
        StartTagwright();
    }

    // Growth of the run's resources since its baseline is a leak.
    void CheckResources() {
        if (!baseline_ || !RunningProgram(kTagwright)) return;
        Resources now = Measure(pid_);
        auto leak = [&](const std::string& what, long before, long after, long tolerance) {
            if (after <= before + tolerance) return;
            ++tally_.leaks;
            Fault(what + " grew from " + std::to_string(before) + " to " + std::to_string(after));
        };
        leak("Tagwright's open descriptors", baseline_->descriptors, now.descriptors, 0);
        leak("Tagwright's threads", baseline_->threads, now.threads, 0);
        if (kResidentMemoryMeansLeaks)
            leak("Tagwright's resident memory (KiB)", baseline_->resident_kb, now.resident_kb, kMemoryToleranceKb);
        leak("the kernel's objects", long(baseline_->kernel_objects), long(now.kernel_objects), 0);
        report_.Line("resources after " + std::to_string(scans_in_run_) + " scans of this run: " +
                     std::to_string(now.descriptors) + " descriptors, " + std::to_string(now.threads) + " threads, " +
                     std::to_string(now.resident_kb) + " KiB resident, " + std::to_string(now.kernel_objects) +
                     " kernel objects");
    }

    // Nothing more may happen once the last press is over.
    void ExpectQuiet() {
        std::this_thread::sleep_for(kQuiet);
        if (!SeenEventsSince(&events_offset_).empty()) {
            ++tally_.extra;
            Fault("scan events after the last press");
        }
    }

    const uint64_t target_;
    std::mt19937 random_;
    const bool trace_;
    Report& report_;
    Model model_;
    Tally tally_;
    int pid_ = 0;
    uint64_t events_offset_ = 0, log_offset_ = 0;
    size_t input_index_ = 0;
    int scans_in_run_ = 0;
    std::optional<Resources> baseline_;
};

}  // namespace

void SoakCommand(Args& args, Report& report) {
    uint64_t scans = 10000;
    uint32_t seed = uint32_t(std::random_device{}());
    if (auto s = args.Option("--seed")) seed = ParseUnsigned(*s, "seed");
    if (auto n = args.NextIfAny()) scans = ParseUnsigned(*n, "scan count");
    bool keep = args.Flag("--keep");
    bool trace = args.Flag("--trace");
    args.Done();
    std::string pattern = (std::filesystem::temp_directory_path() / "tagwright-soak-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw CommandError("cannot make a temporary device directory");
    setenv("TAGWRIGHT_DEVICE", pattern.c_str(), 1);
    setenv("TAGWRIGHT_TIME_SCALE", kTimeScale, 1);
    report.Set("device", pattern);
    report.Line("soak of " + std::to_string(scans) + " scans, seed " + std::to_string(seed) + ", on " + pattern);

    Soak soak(scans, seed, trace, report);
    auto start = Clock::now();
    std::string error;
    try {
        soak.Run();
    } catch (const std::exception& e) {
        error = e.what();
    }
    for (const auto& run : RunningPrograms()) kill(run.pid, SIGKILL);
    StopListener();
    if (!keep) std::filesystem::remove_all(pattern);

    const Tally& t = soak.tally();
    double minutes = std::chrono::duration<double>(Clock::now() - start).count() / 60;
    char slowest[32];
    std::snprintf(slowest, sizeof slowest, "%.0f ms", t.slowest_ms);
    std::string summary = "soak: " + std::to_string(t.scans) + " scans (" + std::to_string(t.refused) +
                          " refused while suspended, " + std::to_string(t.discarded) + " second triggers discarded, " +
                          std::to_string(t.restarts) + " restarts), " + std::to_string(t.lost) + " outcomes lost, " +
                          std::to_string(t.wrong) + " wrong records, " + std::to_string(t.extra) + " extra scans, " +
                          std::to_string(t.leaks) + " leaks, " + std::to_string(t.hangs) + " hangs, slowest scan " +
                          slowest + ", seed " + std::to_string(seed);
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f", minutes);
    report.Line(summary + " (" + duration + " min)");
    report.Set("scans", t.scans);
    report.Set("refused", t.refused);
    report.Set("discarded", t.discarded);
    report.Set("restarts", t.restarts);
    report.Set("lost", t.lost);
    report.Set("wrong", t.wrong);
    report.Set("extra", t.extra);
    report.Set("leaks", t.leaks);
    report.Set("hangs", t.hangs);
    report.Set("slowest_ms", t.slowest_ms);
    report.Set("seed", seed);
    Json faults = Json::MakeArray();
    for (const auto& f : t.faults) faults.Push(f);
    report.Set("faults", std::move(faults));
    if (!error.empty()) throw CommandError("the soak stopped: " + error);
    if (!t.faults.empty()) throw CommandError("the soak found faults; the first: " + t.faults.front());
}

}  // namespace emulator
