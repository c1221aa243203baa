// Benchmarks: the screen's picture of the running main status dialog (goal: under 20 ms), and a
// tap from the live page until the page holds the changed picture (goal: under 100 ms).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdlib>
#include <regex>

#include "emulator_process.h"
#include "screen_document.h"
#include "screen_layout.h"
#include "screen_picture.h"
#include "support/bench_iterations.h"
#include "support/temp_device.h"

namespace {

using emulator::Json;
using emulator_test::Emu;

// A fresh handheld with Tagwright's main status dialog up, stopped at the end.
class Handheld {
public:
    Handheld() {
        setenv("TAGWRIGHT_TIME_SCALE", "10", 1);
        Emu({"init"});
        Emu({"install", "--answer", "YES"});
        Emu({"start"});
    }
    ~Handheld() { Emu({"stop"}); }
    static Json Screen() { return Emu({"screen"}).json["screen"]; }

private:
    testing_support::TempDevice device_;
};

// The centre of the control with this id.
std::pair<int, int> Centre(const Json& screen, int id) {
    const Json* control = emulator_test::FindControl(screen, id);
    if (!control) return {0, 0};
    emulator::Rect r = emulator::RectOf((*control)["rect"]);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void BM_ScreenPicture(benchmark::State& state) {
    Handheld handheld;
    Json screen = Handheld::Screen();
    emulator::ProgramImages images;  // as serve keeps them
    size_t bytes = 0;
    for (auto _ : state) {
        emulator::ScreenPicture picture(screen, images.Lookup());
        if (state.range(0)) bytes = picture.Png().size();
        benchmark::DoNotOptimize(picture.Pixel(0, 0));
    }
    state.counters["png_bytes"] = double(bytes);
}
// Argument: 0 drawing only, 1 drawing and the PNG the page loads.
BENCHMARK(BM_ScreenPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TapToChangedPicture(benchmark::State& state) {
    Handheld handheld;
    auto [x, y] = Centre(Handheld::Screen(), 1056);  // the "Start minimized" check box
    emulator_test::EmuInBackground serve({"serve", "--port", "0"});
    std::smatch url;
    const std::string& line = serve.FirstLine();
    if (!std::regex_search(line, url, std::regex(":(\\d+)/"))) {
        state.SkipWithError("serve did not start");
        return;
    }
    httplib::Client page("127.0.0.1", std::stoi(url[1]));
    const std::string tap = R"({"action":"tap","args":["--at",")" + std::to_string(x) + R"(",")" + std::to_string(y) + R"("]})";
    auto versions = [](const std::string& body) {
        auto document = Json::Parse(body).value_or(Json());
        return std::make_pair(document["version"].AsInt(), document["screen_version"].AsInt());
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto [version, screen_version] = versions(page.Get("/api/state?since=0")->body);
        state.ResumeTiming();
        // What the page does: the tap, the state it follows, the new picture.
        page.Post("/api/action", tap, "application/json");
        auto [now, now_screen] = versions(page.Get("/api/state?since=" + std::to_string(version))->body);
        if (now_screen == screen_version) {
            state.SkipWithError("the picture did not change");
            break;
        }
        benchmark::DoNotOptimize(page.Get("/screen.png?v=" + std::to_string(now_screen))->body.size());
    }
}
BENCHMARK(BM_TapToChangedPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(testing_support::FullOrSmoke(40));

}  // namespace
