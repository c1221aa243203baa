// serve: the live handheld's page on the loopback address only, its actions run the emulator's
// commands on the same device as the command line, and its errors are clear.
#include <httplib.h>

#include <regex>

#include "emulator_fixture.h"

namespace emulator_test {
namespace {

using emulator::Json;
using LivePageTest = EmulatorTest;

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
    std::smatch url;
    const std::string& line = serve.FirstLine();
    ASSERT_TRUE(std::regex_search(line, url, std::regex("http://127\\.0\\.0\\.1:(\\d+)/"))) << line;
    httplib::Client page("127.0.0.1", std::stoi(url[1]));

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
}

}  // namespace
}  // namespace emulator_test
