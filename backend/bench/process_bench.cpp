// The cost of starting a trivial program through the runner (pipes, poll,
// its own process group) beside a bare posix_spawn and wait of the same
// program, in turns: each turn starts it 50 times, and each pair's ratio
// is the runner's time over the bare start's.
// Run: build/bench/process_bench
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

#include "platform/process.hpp"
#include "turns.hpp"

extern char** environ;

namespace {

constexpr int startsPerTurn = 50;

template <typename Start>
double microsecondsPerStart(Start start) {
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < startsPerTurn; ++i) start();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count() / startsPerTurn;
}

void bareSpawn() {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
}

void runnerStart() {
    auto run = mervo::runCommand({.program = "/bin/true"});
    if (!run || !run->succeeded()) std::abort();
}

void RunnerVsBareSpawn(benchmark::State& state) {
    std::vector<double> runner, bare;
    bench::Ratios ratios;
    for (auto _ : state) {
        ratios = bench::inTurns(
            9, [&] { return runner.emplace_back(microsecondsPerStart(runnerStart)); },
            [&] { return bare.emplace_back(microsecondsPerStart(bareSpawn)); });
    }
    bench::Report report(state);
    report.ratios("time_ratio", ratios);
    report.value("mervo_us", bench::median(runner));
    report.value("bare_spawn_us", bench::median(bare));
}
BENCHMARK(RunnerVsBareSpawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
