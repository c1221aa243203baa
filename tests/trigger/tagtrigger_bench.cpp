// TagTrigger's whole-process time against a program that only returns 0, built the same way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include "support/bench_iterations.h"
#include "support/temp_device.h"

extern char** environ;

namespace {

constexpr int kRuns = 300;

// Wall time of one run of the program, from spawn to reaped exit, in microseconds.
double RunMicros(const char* program) {
    char* argv[] = {const_cast<char*>(program), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the two programs alternately, so that both see the same machine load.
void TagTriggerAgainstBaseline(benchmark::State& state) {
    testing_support::TempDevice device;
    std::vector<double> trigger, baseline;
    for (auto _ : state) {
        baseline.push_back(RunMicros(TRIGGER_BASELINE));
        trigger.push_back(RunMicros(TAGTRIGGER));
    }
    double t = Median(trigger), b = Median(baseline);
    state.counters["tagtrigger_median_us"] = t;
    state.counters["baseline_median_us"] = b;
    state.counters["ratio"] = t / b;
}
BENCHMARK(TagTriggerAgainstBaseline)->Iterations(testing_support::FullOrSmoke(kRuns))->Unit(benchmark::kMicrosecond);

}  // namespace
