// Start-up failures and a failed tag read, reached with the emulator's commands alone: each
// start-up failure shows its box (or writes its debug line), restores the button mapping and
// ends the program; a failed tag read shows the read-error box and ends its scan with
// "RfidEndScan" 3.
#include <algorithm>

#include "emulator_fixture.h"

namespace emulator_test {
namespace {

using emulator::Json;

class EmulatorFailures : public EmulatorTest {
protected:
    static bool Logged(const std::string& line) {
        Json log_document = Ok({"log"});
        const auto& log = log_document["lines"].AsArray();
        return std::find(log.begin(), log.end(), Json(line)) != log.end();
    }
};

TEST_F(EmulatorFailures, EveryStartUpFailureShowsItsBoxRestoresTheMappingAndEnds) {
    Ok({"init"});
    Ok({"install", "--answer", "YES"});
    const auto unmapped = ButtonKeys();
    // Each row: the hw commands that make the failure, and undo it; the box the start waits in
    // (empty: the start ends with no box) and a debug line it writes ("": none checked). The
    // module keeps region 2's plan until a probe gets that far, so the stored default fails
    // before any row has rewritten it.
    const struct {
        std::vector<std::string> arrange, undo;
        std::string box, debug;
    } rows[] = {
        {{"region", "0"}, {"region", "1"}, "RFID Region is not set.  The RFID region must be set during manufacturing.", ""},
        {{"region", "none"}, {"region", "1"}, "RFID Region is not set.  The RFID region must be set during manufacturing.",
         "ERROR calling IOCTL_QUERY_FLASH_ARGS for 'r' key\r\n"},
        {{"region", "4"}, {"region", "1"}, "RFID Region is not set.  The RFID region must be set during manufacturing.", ""},
        {{"pod", "00"}, {"pod", "6D"}, "No RFID pod found", ""},
        {{"fault", "device"}, {"fault", "clear"}, "ERROR setting up RFID pod", "ERROR creating SkyeTek Device.  st = 2\r\n"},
        {{"fault", "serial", "--status", "4"}, {"fault", "clear"}, "ERROR setting up RFID pod",
         "ERROR setting serial settings.  st = 4\r\n"},
        {{"fault", "reader"}, {"fault", "clear"}, "ERROR setting up RFID pod", "ERROR creating SkyeTek Reader. st = 2\r\n"},
        {{"fault", "memory"}, {"fault", "clear"}, "ERROR, Out of memory", ""},
        {{"fault", "power-level"}, {"fault", "clear"}, "ERROR configuring power level of module", ""},
        {{"fault", "param", "1"}, {"fault", "clear"}, "ERROR reading from RFID module",
         "ERROR getting RFID firmware version. st = 2\r\n"},
        {{"fault", "text"}, {"fault", "clear"}, "ERROR, Out of memory", ""},
        {{"fault", "default"}, {"fault", "clear"}, "ERROR configuring RFID module",
         "\r\n   Adjusting setting 37 from 1 to 0\r\n"},
        {{"size", "49", "2"}, {"size", "49", "4"}, "", "ERROR: unexpected size (2) in reading param 31\r\n"},
        {{"fault", "sleep"}, {"fault", "clear"}, "", "ERROR setting to low power state\r\n"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> arrange{"hw"}, undo{"hw"};
        arrange.insert(arrange.end(), row.arrange.begin(), row.arrange.end());
        undo.insert(undo.end(), row.undo.begin(), row.undo.end());
        SCOPED_TRACE(Json(Json::Array(arrange.begin(), arrange.end())).Dump());
        Ok(arrange);

        EmuRun start = Emu({"start"});
        if (row.box.empty()) {
            EXPECT_EQ(start.status, 1) << Describe(start);
            EXPECT_EQ(start.json["state"].AsString(), "ended") << Describe(start);
            EXPECT_EQ(start.json["boxes"].Size(), 0u) << Describe(start);
        } else {
            ASSERT_EQ(start.json["state"].AsString(), "message-box") << Describe(start);
            Json answer = Ok({"answer", "OK"});
            EXPECT_EQ(answer["tagwright"]["state"].AsString(), "ended") << answer.Dump();
            auto boxes = Ok({"boxes"})["boxes"].AsArray();
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back()["text"].AsString(), row.box);
            EXPECT_EQ(boxes.back()["pid"].AsInt(), start.json["pid"].AsInt());
        }
        if (!row.debug.empty()) {
            EXPECT_TRUE(Logged(row.debug)) << row.debug;
        }
        EXPECT_EQ(ButtonKeys(), unmapped) << "the button mapping is not restored";
        EXPECT_FALSE(Ok({"hw"})["module"]["powered"].AsBool(true)) << "the module is left powered";
        Ok(undo);
    }
    EXPECT_EQ(Ok({"start"})["state"].AsString(), "running") << "the handheld works again";
    Ok({"stop"});
}

TEST_F(EmulatorFailures, AFailedTagReadShowsTheReadErrorBoxAndEndsTheScanWithThree) {
    StartedHandheld();
    SendTagwrightBack();
    Ok({"tag", "add", kTag});
    Ok({"hw", "fault", "tag-read", "--once"});
    Json press = Ok({"press", "0"});
    EXPECT_EQ(press["outcome"].AsString(), "message-box") << press.Dump();
    EXPECT_EQ(press["box"]["text"].AsString(), "ERROR reading from RFID module") << press.Dump();
    EXPECT_EQ(press["events"], Json(Json::Array{Json().Set("event", "RfidBeginScan").Set("data", 0)})) << press.Dump();

    // The scan holds the module lock in its box: a second press finds the scan thread busy.
    Json second = Ok({"press", "0"});
    EXPECT_EQ(second["outcome"].AsString(), "discarded") << second.Dump();
    EXPECT_EQ(second["events"].Size(), 0u) << "another scan's events are not its own: " << second.Dump();
    EXPECT_FALSE(second["box"].IsObject()) << "another scan's box is not its own: " << second.Dump();

    Json answer = Ok({"answer", "OK"});
    EXPECT_EQ(answer["outcome"].AsString(), "scanned") << answer.Dump();
    ASSERT_EQ(answer["scans"].Size(), 1u) << answer.Dump();
    EXPECT_EQ(answer["scans"].AsArray()[0]["outcome"].AsInt(), 3) << answer.Dump();
    EXPECT_EQ(answer["typed"].AsString(), "") << answer.Dump();
    EXPECT_EQ(Ok({"hw"})["faults"].Size(), 0u) << "a fault armed once is spent";

    Json after = Ok({"press", "0"});
    EXPECT_EQ(after["outcome"].AsString(), "scanned") << after.Dump();
    EXPECT_EQ(after["typed"].AsString(), kTag) << after.Dump();
    Ok({"stop"});
}

}  // namespace
}  // namespace emulator_test
