// The offline store against the system's own tools in the same run:
// trimming a folder of 10,000 songs (nothing to remove) beside listing that
// folder with sizes and times by `find -printf`, and saving a 10 MB library
// beside writing and flushing the same bytes with `dd conv=fsync`.
// Run: build/bench/offline_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "platform/process.hpp"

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

void runOrFail(benchmark::State& state, mervo::Command command) {
    auto run = mervo::runCommand(command);
    if (!run || !run->succeeded()) state.SkipWithError(("failed: " + command.program).c_str());
}

void TrimCache(benchmark::State& state) {
    auto& app = *fixture().app;
    for (auto _ : state) {
        auto removed = app.TrimCache(std::int64_t{1} << 40);
        if (!removed.empty()) state.SkipWithError("removed songs");
    }
}
BENCHMARK(TrimCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void FindPrintfReference(benchmark::State& state) {
    std::string folder = fixture().app->audioDir.string();
    for (auto _ : state) {
        runOrFail(state, {.program = "find", .args = {folder, "-maxdepth", "1", "-printf", "%f %s %T@\\n"}});
    }
}
BENCHMARK(FindPrintfReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void SaveLibrary(benchmark::State& state) {
    auto& app = *fixture().app;
    for (auto _ : state) {
        if (!app.SaveLibrary(fixture().library)) state.SkipWithError("save failed");
    }
}
BENCHMARK(SaveLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void DdFsyncReference(benchmark::State& state) {
    std::string source = (fixture().home / "library-source.json").string();
    std::string target = (fixture().home / "library-dd.json").string();
    for (auto _ : state) {
        runOrFail(state, {.program = "dd", .args = {"if=" + source, "of=" + target, "bs=1M", "conv=fsync", "status=none"}});
    }
}
BENCHMARK(DdFsyncReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
