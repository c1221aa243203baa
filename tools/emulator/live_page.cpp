// serve: the handheld live in a browser. One device directory, served on the loopback address
// only: the page (live_page.html), the screen's picture, the device's state as JSON (a long
// poll that answers when something changed), and the page's actions, which run the emulator's
// own subcommands, so the page and the command line act alike and can be used at once.
#include <arpa/inet.h>
#include <signal.h>

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "device/gps.h"
#include "device/rfid.h"
#include "emulator.h"
#include "hostce/device_dir.h"
#include "live_page_html.h"
#include "programs.h"
#include "screen_picture.h"

namespace emulator {

namespace {

constexpr uint32_t kDefaultPort = 8480;
constexpr auto kStatePoll = std::chrono::milliseconds(25);
constexpr auto kLongPoll = std::chrono::seconds(20);
constexpr size_t kLogLines = 200;

// The subcommands the page may run.
const std::set<std::string> kPageActions = {"start", "stop", "tap", "pick", "tab", "ok", "answer",
                                            "turn",  "press", "tag", "gps", "power"};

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
        FindCommand(name)->run(args, report);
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
    return state;
}

class LivePage {
public:
    void Serve(const std::string& address, uint32_t port, Report& report) {
        Routes();
        int bound = port ? (server_.bind_to_port(address, int(port)) ? int(port) : -1)
                         : server_.bind_to_any_port(address);
        if (bound < 0) throw CommandError("cannot listen on " + address + " port " + std::to_string(port));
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
    }

private:
    void Routes() {
        // Headers and body go out as separate writes; without this each reply would wait for
        // the browser's delayed acknowledgement of the first.
        server_.set_tcp_nodelay(true);
        server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kLivePageHtml, "text/html; charset=utf-8");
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
            result = RunCommand(name, std::move(words));
        }
        Refresh();
        return result;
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
        const auto device = hostce::DeviceDir();
        while (!stopping_) {
            std::this_thread::sleep_for(kStatePoll);
            std::error_code ec;
            if (!std::filesystem::exists(device, ec)) {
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
