// One module operation at a time, through the emulator's commands in separate processes: a
// scan that reaches the test page while a scan or a read power change waits in its box does
// nothing, and the operation that showed the box ends as its own.
#include <algorithm>

#include "emulator_fixture.h"
#include "support/poll_until.h"

namespace emulator_test {
namespace {

using emulator::Json;

class EmulatorOneScan : public EmulatorTest {
protected:
    static std::optional<Json> FindWindow(const Json& windows, int id) {
        for (const auto& w : windows.AsArray()) {
            if (w["id"].AsInt() == id && w["class"].AsString() == "Edit") return w;
            if (auto found = FindWindow(w["children"], id)) return found;
        }
        return std::nullopt;
    }
    // The test page's result box.
    static std::string ResultText() {
        Json screen = Ok({"screen"});
        for (const auto& program : screen["screen"]["programs"].AsArray())
            if (auto found = FindWindow(program["windows"], 1304)) return (*found)["text"].AsString();
        ADD_FAILURE() << "no result box on the screen";
        return "";
    }
    // The scan events recorded so far, as "RfidBeginScan" and "RfidEndScan N".
    static std::vector<std::string> Events() {
        std::vector<std::string> events;
        Json document = Ok({"events"});
        for (const auto& e : document["events"].AsArray()) {
            std::string name = e["event"].AsString();
            if (name == "RfidEndScan") name += " " + std::to_string(e["data"].AsInt());
            events.push_back(name);
        }
        return events;
    }
};

TEST_F(EmulatorOneScan, APressWhileTheTestPagesReadErrorBoxIsOpenIsDiscarded) {
    StartedHandheld();
    Ok({"tag", "add", kTag});
    Ok({"tap", "1051"});
    Ok({"tab", "1"});
    Ok({"hw", "fault", "tag-read", "--once"});
    Ok({"tap", "1303"});
    auto boxes = Ok({"boxes"})["boxes"].AsArray();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back()["text"].AsString(), "ERROR reading from RFID module");

    Json press = Ok({"press", "0"});
    EXPECT_EQ(press["outcome"].AsString(), "discarded") << press.Dump();
    EXPECT_EQ(press["events"].Size(), 0u) << press.Dump();
    EXPECT_EQ(ResultText(), "");

    Json answer = Ok({"answer", "OK"});
    EXPECT_EQ(answer["outcome"].AsString(), "scanned") << answer.Dump();
    EXPECT_EQ(ResultText(), "<ERROR>");
    EXPECT_EQ(Events(), (std::vector<std::string>{"RfidBeginScan", "RfidEndScan 3"}));
    EXPECT_TRUE(Ok({"hw"})["module"]["asleep"].AsBool()) << "the module sleeps";

    Json after = Ok({"press", "0"});
    EXPECT_EQ(after["outcome"].AsString(), "scanned") << after.Dump();
    EXPECT_EQ(ResultText(), kTag);
    Ok({"ok"});
    Ok({"stop"});
}

TEST_F(EmulatorOneScan, ATapOnScanWhileTheReadPowerBoxIsOpenDoesNothing) {
    StartedHandheld();
    Ok({"tag", "add", kTag});
    Ok({"tap", "1051"});
    Ok({"tab", "2"});
    Ok({"hw", "fault", "wake", "--once"});
    Ok({"pick", "1406", "17"});
    auto boxes = Ok({"boxes"})["boxes"].AsArray();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back()["text"].AsString(), "ERROR waking RFID module");

    Ok({"tab", "1"});
    Ok({"tap", "1303"});
    EXPECT_EQ(ResultText(), "");
    EXPECT_TRUE(Events().empty()) << "no scan ran inside the read power change";

    Ok({"answer", "OK"});
    Ok({"tap", "1303"});
    EXPECT_EQ(ResultText(), kTag);
    // The listener records the events as it takes them, after the tap has returned.
    std::vector<std::string> events;
    EXPECT_TRUE(testing_support::PollUntil([&] { return (events = Events()).size() >= 2; },
                                           std::chrono::milliseconds(50)));
    EXPECT_EQ(events, (std::vector<std::string>{"RfidBeginScan", "RfidEndScan 1"}));
    Ok({"ok"});
    Ok({"stop"});
}

}  // namespace
}  // namespace emulator_test
