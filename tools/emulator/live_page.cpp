// serve: the handheld live in a browser. One device directory, served on the loopback address
// only: the page (live_page.html), the screen's picture, the device's state as JSON (a long
// poll that answers when something changed), and the page's actions, which run the emulator's
// own subcommands, so the page and the command line act alike and can be used at once; the
// page's fields are checked by the command line's own rules (value_rules.h) before it sends them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "device/gps.h"
#include "device/rfid.h"
#include "emulator.h"
#include "hostce/device_dir.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "live_page_html.h"
#include "message_boxes.h"
#include "programs.h"
#include "screen_picture.h"
#include "value_rules.h"

namespace emulator {

namespace {

constexpr uint32_t kDefaultPort = 8480;
constexpr auto kStatePoll = std::chrono::milliseconds(25);
constexpr auto kLongPoll = std::chrono::seconds(20);
constexpr size_t kLogLines = 200;

// The subcommands the page may run.
const std::set<std::string> kPageActions = {"start", "stop",  "tap", "pick", "tab",   "ok", "answer",
                                            "turn",  "press", "tag", "gps",  "power", "clock", "hw"};

// The page's icon: the handheld's screen, so that the browser asks for no /favicon.ico.
constexpr char kFavicon[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
    "<rect x=\"3\" y=\"0.5\" width=\"10\" height=\"15\" rx=\"2\" fill=\"#2b2f33\"/>"
    "<rect x=\"4.5\" y=\"2\" width=\"7\" height=\"9\" fill=\"#1f3b57\"/>"
    "<circle cx=\"8\" cy=\"13.2\" r=\"1.1\" fill=\"#8a96a3\"/></svg>";

bool IsLoopback(const std::string& address) {
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Runs one of the emulator's subcommands as the command line does with --json: the HTTP status
// (200, 400 for bad input, 409 for a request that cannot be met now) and the document.
std::pair<int, Json> RunCommand(const std::string& name, std::vector<std::string> words) {
    Report report(name, true);
    try {
        Args args(std::move(words));
        Perform(*FindCommand(name), args, report);
        return {200, report.Document()};
    } catch (const UsageError& e) {
        return {400, report.Document(e.what())};
    } catch (const std::exception& e) {
        return {409, report.Document(e.what())};
    }
}

// Everything the page shows beside the screen: the record commands' documents and the hardware.
Json DeviceState() {
    Json state;
    state.Set("device", hostce::DeviceDir().string());
    Json programs = Json::MakeArray();
    for (const auto& run : RunningPrograms()) programs.Push(RunJson(run));
    state.Set("programs", std::move(programs));
    state.Set("typed", RunCommand("typed", {}).second["text"]);
    state.Set("events", RunCommand("events", {}).second["events"]);
    Json log = RunCommand("log", {}).second;
    const auto& lines = log["lines"].AsArray();
    state.Set("log", Json::Array(lines.size() > kLogLines ? lines.end() - kLogLines : lines.begin(), lines.end()));
    state.Set("tags", RunCommand("tag", {"list"}).second["tags"]);
    auto fix = device::gps::CurrentFix();
    state.Set("gps", fix ? Json().Set("latitude", fix->latitude).Set("longitude", fix->longitude) : Json());
    state.Set("module", Json().Set("powered", device::rfid::Powered()).Set("asleep", device::rfid::Asleep()));
    state.Set("scan_button", MachineDword(u"Software\\Corvane\\Tagwright", u"ScanButton", 0));
    // The time only while it stands: a running clock would change the state every second.
    Json clock = RunCommand("clock", {}).second;
    state.Set("clock", Json().Set("fixed", clock["fixed"]).Set("local_time", clock["fixed"].AsBool() ? clock["local_time"] : Json()));
    state.Set("faults", ArmedFaultsJson());
    Json fault_names = Json::MakeArray();
    for (const auto& name : ReaderFaultNames()) fault_names.Push(name);
    state.Set("fault_names", std::move(fault_names));
    state.Set("boxes", RunCommand("boxes", {}).second["boxes"]);
    state.Set("sounds", RunCommand("sounds", {}).second["sounds"]);
    return state;
}

// A field of the page checked by the command line's own rule before the page sends it:
// "tag" (an identifier to place, also refused when it is in the field already), "latitude",
// "longitude". The problem, or null when there is none.
Json FieldProblem(const std::string& field, const std::string& value) {
    std::optional<std::string> problem;
    if (field == "tag") {
        problem = TagIdProblem(value);
        for (const auto& tag : device::rfid::TagsInField())
            if (!problem && tag == hostce::ToUtf16(value))
                problem = "already in the field";
    } else if (field == "latitude" || field == "longitude") {
        char* end = nullptr;
        double degrees = std::strtod(value.c_str(), &end);
        if (value.empty() || *end) problem = "not a number";
        else problem = field == "latitude" ? LatitudeProblem(degrees) : LongitudeProblem(degrees);
    } else {
        problem = "no field '" + field + "' (tag, latitude or longitude)";
    }
    return problem ? Json(*problem) : Json();
}

// Whether a device directory was removed since `fd` was opened on it: one made anew at the
// same path is another directory.
bool DirectoryRemoved(int fd) {
    struct stat st {};
    return fstat(fd, &st) != 0 || st.st_nlink == 0;
}

class LivePage {
public:
    void Serve(const std::string& address, uint32_t port, Report& report) {
        Routes();
        // Without SO_REUSEPORT (httplib sets it): a second server on a port in use is refused
        // rather than given half of the first one's connections.
        server_.set_socket_options([](int sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        errno = 0;
        int bound = port ? (server_.bind_to_port(address, int(port)) ? int(port) : -1)
                         : server_.bind_to_any_port(address);
        if (bound < 0 && errno == EADDRINUSE) throw CommandError("port " + std::to_string(port) + " is in use");
        if (bound < 0) throw CommandError("cannot listen on " + address + " port " + std::to_string(port));
        const auto device = hostce::DeviceDir();
        device_fd_ = open(device.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (device_fd_ < 0) throw CommandError("cannot open the device directory " + device.string());
        KeepDescriptorsFromChildren();
        Refresh();
        std::string url = "http://" + (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" +
                          std::to_string(bound) + "/";
        report.Set("url", url);
        report.Line("the handheld in " + hostce::DeviceDir().string() + " is live at " + url);
        std::thread watcher([this] { Watch(); });
        std::thread stopper([this] { StopOnSignal(); });
        server_.listen_after_bind();
        Stop();
        watcher.join();
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
        close(device_fd_);
        if (device_removed_) {
            report.Set("ended", "device-removed");
            report.Line("the device directory " + device.string() + " was removed: serve ended");
        } else {
            report.Set("ended", "interrupted");
            report.Line("serve ended");
        }
    }

private:
    void Routes() {
        // Headers and body go out as separate writes; without this each reply would wait for
        // the browser's delayed acknowledgement of the first.
        server_.set_tcp_nodelay(true);
        server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kLivePageHtml, "text/html; charset=utf-8");
        });
        server_.Get("/favicon.svg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kFavicon, "image/svg+xml");
        });
        server_.Get("/api/check", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(Json().Set("problem", FieldProblem(req.get_param_value("field"), req.get_param_value("value"))).Dump(),
                            "application/json");
        });
        server_.Get("/screen.png", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(Picture(), "image/png");
        });
        server_.Get("/api/state", [this](const httplib::Request& req, httplib::Response& res) {
            uint64_t since = req.has_param("since") ? std::strtoull(req.get_param_value("since").c_str(), nullptr, 10) : 0;
            res.set_header("Cache-Control", "no-store");
            res.set_content(StateAfter(since), "application/json");
        });
        server_.Post("/api/action", [this](const httplib::Request& req, httplib::Response& res) {
            auto [status, document] = Act(req.body);
            res.status = status;
            res.set_content(document.Dump(), "application/json");
        });
        server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
            std::string what = "internal error";
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                what = x.what();
            } catch (...) {
            }
            res.status = 500;
            res.set_content(Json().Set("ok", false).Set("error", what).Dump(), "application/json");
        });
    }

    // {"action": NAME, "args": [WORDS...]}: one of the page's subcommands with its words.
    std::pair<int, Json> Act(const std::string& body) {
        auto request = Json::Parse(body);
        if (!request || !request->IsObject() || !(*request)["action"].IsString())
            return {400, Json().Set("ok", false).Set("error", "a request is {\"action\": NAME, \"args\": [WORDS]}")};
        std::string name = (*request)["action"].AsString();
        if (!kPageActions.count(name)) {
            std::string known;
            for (const auto& a : kPageActions) known += (known.empty() ? "" : ", ") + a;
            return {400, Json().Set("ok", false).Set("error", "unknown device action '" + name + "' (" + known + ")")};
        }
        std::vector<std::string> words;
        for (const auto& w : (*request)["args"].AsArray()) words.push_back(w.IsString() ? w.AsString() : w.Dump());
        std::pair<int, Json> result;
        {
            std::lock_guard lock(action_mutex_);
            // The programs a command starts must not hold the page's connections open.
            KeepDescriptorsFromChildren();
            size_t boxes_before = hostce::window::DeviceMessageBoxes().size();
            result = RunCommand(name, std::move(words));
            result.second.Set("opened_boxes", OpenedBoxesSince(boxes_before));
        }
        Refresh();
        return result;
    }

    // The boxes an action opened that are still open: whatever it was, the page says so.
    static Json OpenedBoxesSince(size_t from) {
        Json opened = Json::MakeArray();
        auto boxes = hostce::window::DeviceMessageBoxes();
        for (size_t i = from; i < boxes.size(); ++i)
            if (boxes[i].state == hostce::window::DeviceBoxState::Open) opened.Push(BoxJson(boxes[i]));
        return opened;
    }

    // Takes the device's state: the screen first, so that the picture does not wait for the
    // panes; each part that changed makes a new version. One at a time, so that an older look
    // never replaces a newer one.
    void Refresh() {
        std::lock_guard refreshing(refresh_mutex_);
        Json screen = ScreenJson();
        std::string screen_text = screen.Dump();
        {
            std::lock_guard lock(state_mutex_);
            if (screen_text != screen_text_) {
                screen_text_ = std::move(screen_text);
                screen_ = std::move(screen);
                screen_version_ = ++version_;
                changed_.notify_all();
            }
        }
        std::string state_text = DeviceState().Dump();
        std::lock_guard lock(state_mutex_);
        if (state_text != state_text_) {
            state_text_ = std::move(state_text);
            ++version_;
            changed_.notify_all();
        }
    }

    // The state with its versions, once it is newer than `since` (or the long poll ran out).
    std::string StateAfter(uint64_t since) {
        std::unique_lock lock(state_mutex_);
        changed_.wait_for(lock, kLongPoll, [&] { return version_ > since || stopping_; });
        return "{\"version\":" + std::to_string(version_) + ",\"screen_version\":" + std::to_string(screen_version_) +
               ",\"screen\":" + screen_text_ + ",\"state\":" + state_text_ + "}";
    }

    std::string Picture() {
        Json screen;
        uint64_t version;
        {
            std::lock_guard lock(state_mutex_);
            screen = screen_;
            version = screen_version_;
        }
        std::lock_guard lock(picture_mutex_);
        if (version != png_version_) {
            images_.KeepOnly(screen);
            png_ = ScreenPicture(screen, images_.Lookup()).Png();
            png_version_ = version;
        }
        return png_;
    }

    // Follows the device until the server stops; the server stops when the device directory
    // goes, as the listener does.
    void Watch() {
        while (!stopping_) {
            std::this_thread::sleep_for(kStatePoll);
            if (DirectoryRemoved(device_fd_)) {
                device_removed_ = true;
                Stop();
                return;
            }
            Refresh();
        }
    }

    void StopOnSignal() {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        int signal = 0;
        sigwait(&signals, &signal);
        Stop();
    }

    // Long polls answer at once, so that the server's threads can end.
    void Stop() {
        {
            std::lock_guard lock(state_mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        server_.stop();
    }

    httplib::Server server_;
    std::mutex action_mutex_;
    std::mutex refresh_mutex_;
    std::mutex state_mutex_;
    std::condition_variable changed_;
    std::atomic<bool> stopping_ = false;
    int device_fd_ = -1;
    std::atomic<bool> device_removed_ = false;
    uint64_t version_ = 0, screen_version_ = 0;
    std::string state_text_, screen_text_;
    Json screen_;
    std::mutex picture_mutex_;
    ProgramImages images_;
    uint64_t png_version_ = 0;
    std::string png_;
};

}  // namespace

void ServeCommand(Args& args, Report& report) {
    uint32_t port = kDefaultPort;
    if (auto p = args.Option("--port")) port = ParseUnsigned(*p, "port");
    std::string address = args.Option("--address").value_or("127.0.0.1");
    args.Done();
    if (port > 65535) throw UsageError("bad port " + std::to_string(port));
    if (!IsLoopback(address))
        throw UsageError("serve binds only the loopback address (127.0.0.1 or ::1), not '" + address + "'");
    // Signals reach the thread that waits for them; every thread started from here blocks them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    LivePage page;
    page.Serve(address, port, report);
}

}  // namespace emulator
