// Scans through the emulator: a press of the scan button (button 0 by default) types the
// tag's identifier alone (no prefix or suffix by default) and announces the outcome.
#include "emulator_fixture.h"

namespace emulator_test {
namespace {

using emulator::Json;

class EmulatorScan : public EmulatorTest {
protected:
    // The listener's record of one scan.
    static Json ScanEvents(int outcome) {
        return Json(Json::Array{Json().Set("event", "RfidBeginScan").Set("data", 0),
                                Json().Set("event", "RfidEndScan").Set("data", outcome)});
    }
    // A press's report: exactly one scan with `outcome`, `typed` and nothing else typed.
    static void ExpectOneScan(const Json& press, int outcome, const std::string& typed) {
        const auto& scans = press["scans"].AsArray();
        ASSERT_EQ(scans.size(), 1u) << press.Dump();
        EXPECT_EQ(scans[0]["outcome"].AsInt(), outcome) << press.Dump();
        EXPECT_EQ(press["events"], ScanEvents(outcome)) << press.Dump();
        EXPECT_EQ(press["typed"].AsString(), typed) << press.Dump();
        EXPECT_EQ(press["anomalies"].AsInt(), 0) << press.Dump();
        EXPECT_FALSE(press["box"].IsObject()) << press.Dump();
    }
};

TEST_F(EmulatorScan, APressTypesTheTagInTheFieldAndReportsTheOutcome) {
    StartedHandheld();
    SendTagwrightBack();
    // Each row: the field before the press, the text the press types, "RfidEndScan"'s data.
    const struct {
        std::vector<std::string> field;
        std::string typed;
        int outcome;
    } rows[] = {{{"add", kTag}, kTag, 1}, {{"clear"}, "", 2}};
    std::string all_typed;
    Json all_events = Json::MakeArray();
    for (const auto& row : rows) {
        std::vector<std::string> tag{"tag"};
        tag.insert(tag.end(), row.field.begin(), row.field.end());
        Ok(tag);
        Json press = Ok({"press", "0"});
        SCOPED_TRACE("outcome " + std::to_string(row.outcome));
        ExpectOneScan(press, row.outcome, row.typed);
        all_typed += row.typed;
        Json scan_events = ScanEvents(row.outcome);
        for (const auto& e : scan_events.AsArray()) all_events.Push(e);
    }
    // Nothing else reached the input stream or the events.
    Json typed = Ok({"typed"});
    EXPECT_EQ(typed["text"].AsString(), all_typed);
    EXPECT_EQ(typed["anomalies"].Size(), 0u) << typed.Dump();
    Json events = Ok({"events"});
    Json seen = Json::MakeArray();
    for (const auto& e : events["events"].AsArray()) seen.Push(Json().Set("event", e["event"]).Set("data", e["data"]));
    EXPECT_EQ(seen, all_events) << events.Dump();
    Ok({"stop"});
}

TEST_F(EmulatorScan, AHeldPressGivesOneScan) {
    // Key repeat starts TagTrigger at 0, 250 and 500 ms while the button is held; Tagwright scans
    // once, and the keyboard driver keeps the button down until the last repeat's trigger has run.
    StartedHandheld();
    SendTagwrightBack();
    Ok({"tag", "add", kTag});
    Json press = Ok({"press", "0", "--hold", "600"});
    EXPECT_EQ(press["started"].Size(), 3u) << press.Dump();
    // The two repeats' triggers: taken and ignored while the button stays held, or reset unseen
    // while the scan ran.
    EXPECT_EQ(press["repeats"]["started"].AsInt(), 2) << press.Dump();
    EXPECT_EQ(press["repeats"]["ignored"].AsInt() + press["repeats"]["discarded"].AsInt(), 2) << press.Dump();
    ExpectOneScan(press, 1, kTag);
    EXPECT_EQ(Ok({"events"})["events"].Size(), 2u);
    Ok({"stop"});
}

TEST_F(EmulatorScan, ScanningWorksAfterAnUnattendedAndAnOnTransition) {
    StartedHandheld();
    SendTagwrightBack();
    Ok({"tag", "add", kTag});
    Json down = Ok({"power", "unattended"});
    EXPECT_GE(down["queues"].AsInt(), 1) << down.Dump();
    EXPECT_FALSE(down["module"]["powered"].AsBool()) << "the module stays powered over a suspend: " << down.Dump();
    Json up = Ok({"power", "on"});
    EXPECT_TRUE(up["module"]["powered"].AsBool()) << up.Dump();
    EXPECT_TRUE(up["module"]["asleep"].AsBool()) << up.Dump();
    ExpectOneScan(Ok({"press", "0"}), 1, kTag);
    Ok({"stop"});
}

}  // namespace
}  // namespace emulator_test
