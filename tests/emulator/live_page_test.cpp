// serve: the live handheld's page on the loopback address only, its actions run the emulator's
// commands on the same device as the command line, and its errors are clear.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "emulator_fixture.h"
#include "hostce/device_dir.h"

namespace emulator_test {
namespace {

using emulator::Json;
using LivePageTest = EmulatorTest;

// The port of a serve's page, from its first line; 0 when the line names none.
int PortOf(const EmuInBackground& serve) {
    std::smatch url;
    if (!std::regex_search(serve.FirstLine(), url, std::regex("http://127\\.0\\.0\\.1:(\\d+)/"))) return 0;
    return std::stoi(url[1]);
}

// One of the page's actions; its status and document.
std::pair<int, Json> PageAction(httplib::Client& page, const std::string& body) {
    auto reply = page.Post("/api/action", body, "application/json");
    if (!reply) return {0, Json()};
    return {reply->status, Json::Parse(reply->body).value_or(Json())};
}

// Whether a process blocks SIGINT or SIGTERM (its SigBlk mask in /proc); nullopt when it is gone.
std::optional<bool> BlocksTermination(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("SigBlk:")) continue;
        uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask & (1ull << (SIGINT - 1))) || (mask & (1ull << (SIGTERM - 1)));
    }
    return std::nullopt;
}

// A socket listening on a port of the system's choice, held by the test; its port.
class HeldPort {
public:
    HeldPort() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 1) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~HeldPort() {
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(LivePageTest, ServeRefusesToBindAnythingButTheLoopbackAddress) {
    Ok({"init"});
    // Each row: an address to serve on; none is loopback.
    for (const char* address : {"0.0.0.0", "192.168.1.20", "::", "localhost.example", "fe80::1"}) {
        EmuRun run = Emu({"serve", "--port", "0", "--address", address});
        EXPECT_EQ(run.status, 2) << address << "\n" << Describe(run);
        EXPECT_NE(run.json["error"].AsString().find("loopback"), std::string::npos) << address << "\n" << Describe(run);
    }
}

TEST_F(LivePageTest, ThePageActsOnTheSameDeviceAsTheCommandLineAndExplainsFailures) {
    Ok({"init"});
    EmuInBackground serve({"serve", "--port", "0"});
    ASSERT_NE(PortOf(serve), 0) << serve.FirstLine();
    httplib::Client page("127.0.0.1", PortOf(serve));

    auto home = page.Get("/");
    ASSERT_TRUE(home);
    EXPECT_NE(home->body.find("<title>Tagwright handheld</title>"), std::string::npos);
    auto picture = page.Get("/screen.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(picture->body.substr(1, 3), "PNG");

    // Each row: a request body, the answer's status and a part of its error (empty: success).
    struct Row {
        std::string body;
        int status;
        std::string error;
    };
    const Row rows[] = {
        {R"({"action":"self-destruct"})", 400, "unknown device action 'self-destruct'"},
        {R"({"action":"init"})", 400, "unknown device action 'init'"},
        {R"(not json)", 400, "a request is"},
        {R"({"action":"press","args":["7"]})", 400, "no button 7"},
        {R"({"action":"tap","args":["1051"]})", 409, "no program is running"},
        {R"({"action":"tag","args":["add",")" + std::string(kTag) + R"("]})", 200, ""},
    };
    for (const auto& row : rows) {
        auto reply = page.Post("/api/action", row.body, "application/json");
        ASSERT_TRUE(reply) << row.body;
        EXPECT_EQ(reply->status, row.status) << row.body << "\n" << reply->body;
        auto document = Json::Parse(reply->body);
        ASSERT_TRUE(document) << row.body << "\n" << reply->body;
        EXPECT_EQ((*document)["ok"].AsBool(), row.error.empty()) << row.body << "\n" << reply->body;
        EXPECT_NE((*document)["error"].AsString().find(row.error), std::string::npos) << row.body << "\n" << reply->body;
    }

    // The tag the page placed is the command line's, and the page sees the command line's.
    EXPECT_EQ(Ok({"tag", "list"})["tags"], Json(Json::Array{kTag}));
    Ok({"gps", "fix", "51.5", "-0.125"});
    auto state = page.Get("/api/state?since=0");
    ASSERT_TRUE(state);
    auto document = Json::Parse(state->body);
    ASSERT_TRUE(document) << state->body;
    uint64_t version = uint64_t((*document)["version"].AsInt());
    for (int i = 0; i < 100 && (*document)["state"]["gps"].IsNull(); ++i) {
        state = page.Get("/api/state?since=" + std::to_string(version));
        document = Json::Parse(state->body);
        version = uint64_t((*document)["version"].AsInt());
    }
    EXPECT_EQ((*document)["state"]["tags"], Json(Json::Array{kTag})) << state->body;
    EXPECT_EQ((*document)["state"]["gps"]["latitude"].AsDouble(), 51.5) << state->body;
    EXPECT_EQ(serve.Stop(), 0);
    EXPECT_NE(serve.Rest().find("serve ended"), std::string::npos) << serve.Rest();
}

TEST_F(LivePageTest, ASecondServeOnAPortInUseIsRefusedAndTheFirstKeepsEveryRequest) {
    Ok({"init"});
    EmuInBackground serve({"serve", "--port", "0"});
    ASSERT_NE(PortOf(serve), 0) << serve.FirstLine();
    HeldPort held;
    ASSERT_NE(held.port(), 0);
    // Each row: a port in use, by a running serve or by another program's socket.
    for (int port : {PortOf(serve), held.port()}) {
        EmuRun second = Emu({"serve", "--port", std::to_string(port)});
        EXPECT_EQ(second.status, 1) << port << "\n" << Describe(second);
        EXPECT_EQ(second.json["error"].AsString(), "port " + std::to_string(port) + " is in use") << Describe(second);
    }
    // Every request reaches the first serve's handheld: a tag placed through it is in the field.
    httplib::Client page("127.0.0.1", PortOf(serve));
    for (int i = 0; i < 8; ++i) {
        std::string tag = "E2" + std::to_string(i);
        auto [status, document] = PageAction(page, R"({"action":"tag","args":["add",")" + tag + R"("]})");
        EXPECT_EQ(status, 200) << document.Dump();
    }
    EXPECT_EQ(Ok({"tag", "list"})["tags"].AsArray().size(), 8u);
}

TEST_F(LivePageTest, ProgramsThatServeStartsEndOnSigterm) {
    Ok({"init"});
    Ok({"install", "--answer", "YES"});
    ASSERT_TRUE(Ok({"events"})["listener"].IsNull()) << "the listener is to be serve's";
    EmuInBackground serve({"serve", "--port", "0"});
    ASSERT_NE(PortOf(serve), 0) << serve.FirstLine();
    httplib::Client page("127.0.0.1", PortOf(serve));
    page.set_read_timeout(std::chrono::seconds(60));
    auto [status, started] = PageAction(page, R"({"action":"start"})");
    ASSERT_EQ(status, 200) << started.Dump();
    ASSERT_EQ(started["state"].AsString(), "running") << started.Dump();
    Json listener = Ok({"events"})["listener"];
    ASSERT_TRUE(listener.IsInteger()) << listener.Dump();

    // Each row: a program that serve started; serve itself blocks both signals in its threads.
    const std::pair<const char*, int> started_by_serve[] = {{"Tagwright", int(started["pid"].AsInt())},
                                                            {"the event listener", int(listener.AsInt())}};
    for (const auto& [name, pid] : started_by_serve) EXPECT_EQ(BlocksTermination(pid), false) << name;

    // stop ends the listener with SIGTERM; it ends through its own shutdown, which takes its pid
    // file away (the kill after a SIGTERM left waiting would leave it).
    Json stopped = Ok({"stop"});
    EXPECT_TRUE(stopped["listener_stopped"].AsBool()) << stopped.Dump();
    EXPECT_FALSE(std::filesystem::exists(hostce::DevicePath("emulator-listener.pid")));
    EXPECT_EQ(serve.Stop(), 0);
}

TEST_F(LivePageTest, ServeEndsWithALineWhenItsDeviceDirectoryIsRemoved) {
    Ok({"init"});
    EmuInBackground serve({"serve", "--port", "0"});
    ASSERT_NE(PortOf(serve), 0) << serve.FirstLine();
    const auto device = hostce::DeviceDir();
    std::filesystem::remove_all(device);
    EXPECT_EQ(serve.Wait(), 0);
    EXPECT_NE(serve.Rest().find("the device directory " + device.string() + " was removed: serve ended"),
              std::string::npos)
        << serve.Rest();
}

// The page checks its fields with the command line's rules before it sends them.
TEST_F(LivePageTest, ThePageChecksTagAndGpsFieldsByTheCommandLinesRules) {
    Ok({"init"});
    Ok({"tag", "add", kTag});
    EmuInBackground serve({"serve", "--port", "0"});
    ASSERT_NE(PortOf(serve), 0) << serve.FirstLine();
    httplib::Client page("127.0.0.1", PortOf(serve));
    // Each row: a field, its value, and the problem (empty: none).
    struct Row {
        const char* field;
        std::string value;
        std::string problem;
    };
    const Row rows[] = {
        {"tag", "E20034120000", ""},
        {"tag", "e2003412abcdef", ""},
        {"tag", std::string(128, 'A'), ""},
        {"tag", "", "empty"},
        {"tag", "E200 3412", "not hexadecimal"},
        {"tag", "E2003G12", "not hexadecimal"},
        {"tag", std::string(129, 'A'), "too long (129 digits, at most 128)"},
        {"tag", kTag, "already in the field"},
        {"latitude", "-90", ""},
        {"latitude", "51.5", ""},
        {"latitude", "90.0001", "outside -90 to 90"},
        {"latitude", "nan", "outside -90 to 90"},
        {"latitude", "north", "not a number"},
        {"latitude", "", "not a number"},
        {"longitude", "180", ""},
        {"longitude", "-180.5", "outside -180 to 180"},
        {"altitude", "12", "no field 'altitude' (tag, latitude or longitude)"},
    };
    for (const auto& row : rows) {
        auto reply = page.Get("/api/check", httplib::Params{{"field", row.field}, {"value", row.value}}, httplib::Headers{});
        ASSERT_TRUE(reply) << row.field << " " << row.value;
        auto document = Json::Parse(reply->body);
        ASSERT_TRUE(document) << reply->body;
        EXPECT_EQ((*document)["problem"].AsString(), row.problem) << row.field << " '" << row.value << "'";
        EXPECT_EQ((*document)["problem"].IsNull(), row.problem.empty()) << row.field << " '" << row.value << "'";
    }
}

}  // namespace
}  // namespace emulator_test
