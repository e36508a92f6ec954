// The cost of starting a trivial program through the runner (pipes, poll,
// its own process group) beside a bare posix_spawn and wait of the same
// program. Run: build/bench/process_bench
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/process.hpp"

extern char** environ;

namespace {

void BareSpawn(benchmark::State& state) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        posix_spawn(&pid, program, nullptr, nullptr, argv, environ);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BareSpawn)->UseRealTime();

void Runner(benchmark::State& state) {
    mervo::Command command{.program = "/bin/true"};
    for (auto _ : state) {
        auto run = mervo::runCommand(command);
        benchmark::DoNotOptimize(run);
    }
}
BENCHMARK(Runner)->UseRealTime();

}  // namespace
