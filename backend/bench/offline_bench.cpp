// The offline store against the system's own tools in the same run, taking
// turns with them: trimming a folder of 10,000 songs (nothing to remove)
// beside listing that folder with sizes and times by `find -printf`, and
// saving a 10 MB library beside writing and flushing the same bytes with
// `dd conv=fsync` (whose time includes starting dd, about a millisecond).
// Each pair's ratio is Mervo's time over the tool's.
// Run: build/bench/offline_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "platform/process.hpp"
#include "turns.hpp"

namespace {

constexpr int songCount = 10000;
constexpr std::size_t librarySize = 10 * 1024 * 1024;

// A home folder of its own, with 10,000 small songs and a 10 MB library
// text beside the data folder.
struct Fixture {
    std::filesystem::path home;
    std::unique_ptr<mervo::App> app;
    std::string library;

    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mervo-bench-XXXXXX").string();
        home = ::mkdtemp(pattern.data());
        ::setenv("HOME", home.c_str(), 1);
        app = mervo::NewApp();
        for (int i = 0; i < songCount; ++i) {
            std::string name = std::to_string(100000000000 + i).substr(1) + ".m4a";
            std::FILE* out = std::fopen((app->audioDir / name).c_str(), "wb");
            std::fputs("song", out);
            std::fclose(out);
        }
        library.reserve(librarySize);
        while (library.size() < librarySize) library += R"({"id":"aaaaaaaaaaa","title":"A song","artist":"Someone"},)";
        library.resize(librarySize);
        std::FILE* out = std::fopen((home / "library-source.json").c_str(), "wb");
        std::fwrite(library.data(), 1, library.size(), out);
        std::fclose(out);
    }
    ~Fixture() { std::filesystem::remove_all(home); }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

using Clock = std::chrono::steady_clock;

template <typename Work>
double millisecondsOf(Work work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void runOrAbort(const mervo::Command& command) {
    auto run = mervo::runCommand(command);
    if (!run || !run->succeeded()) std::abort();
}

template <typename Ours, typename Reference>
void inTurns(benchmark::State& state, Ours ours, Reference reference) {
    std::vector<double> mervoTimes, referenceTimes;
    bench::Ratios ratios;
    for (auto _ : state) {
        ratios = bench::inTurns(
            15, [&] { return mervoTimes.emplace_back(millisecondsOf(ours)); },
            [&] { return referenceTimes.emplace_back(millisecondsOf(reference)); });
    }
    bench::Report report(state);
    report.ratios("time_ratio", ratios);
    report.value("mervo_ms", bench::median(mervoTimes));
    report.value("reference_ms", bench::median(referenceTimes));
}

void TrimCacheVsFind(benchmark::State& state) {
    auto& app = *fixture().app;
    std::string folder = app.audioDir.string();
    inTurns(
        state,
        [&] {
            if (!app.TrimCache(std::int64_t{1} << 40).empty()) std::abort();
        },
        [&] {
            runOrAbort({.program = "find", .args = {folder, "-maxdepth", "1", "-printf", "%f %s %T@\\n"}});
        });
}
BENCHMARK(TrimCacheVsFind)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void SaveLibraryVsDd(benchmark::State& state) {
    auto& app = *fixture().app;
    std::string source = (fixture().home / "library-source.json").string();
    std::string target = (fixture().home / "library-dd.json").string();
    inTurns(
        state,
        [&] {
            if (!app.SaveLibrary(fixture().library)) std::abort();
        },
        [&] {
            runOrAbort(
                {.program = "dd", .args = {"if=" + source, "of=" + target, "bs=1M", "conv=fsync", "status=none"}});
        });
}
BENCHMARK(SaveLibraryVsDd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
