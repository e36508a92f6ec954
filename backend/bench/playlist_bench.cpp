// Reading a 10,000-track playlist export, beside Python's csv module reading
// the same file into the same fields in the same run (the reference; its
// time is measured inside Python, without the interpreter's start).
// Run: build/bench/playlist_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "core/app.hpp"
#include "platform/process.hpp"

namespace {

constexpr int trackCount = 10000;

// An export with the columns the export tool writes, quoted as it quotes.
const std::filesystem::path& exportFile() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "mervo-bench-XXXXXX").string();
        std::filesystem::path folder = ::mkdtemp(pattern.data());
        std::string csv =
            "\"Track URI\",\"Track Name\",\"Artist URI(s)\",\"Artist Name(s)\",\"Album URI\",\"Album Name\","
            "\"Album Release Date\",\"Disc Number\",\"Track Number\",\"Duration (ms)\",\"Explicit\",\"Popularity\","
            "\"ISRC\",\"Added By\",\"Added At\",\"Danceability\",\"Energy\",\"Tempo\"\n";
        for (int i = 0; i < trackCount; ++i) {
            csv += fmt::format(
                "\"spotify:track:{0:022}\",\"Song number {0}, \"\"the remix\"\" - 2011 Remaster\","
                "\"spotify:artist:{0:022};spotify:artist:{1:022}\",\"First Artist {0};Second Artist\","
                "\"spotify:album:{0:022}\",\"Album {0}\",\"2011-05-0{2}\",\"1\",\"{3}\",\"{4}\",\"false\",\"{5}\","
                "\"USABC{0:07}\",\"spotify:user:someone\",\"2024-01-02T03:04:05Z\",\"0.{5}\",\"0.{3}\",\"120.5\"\n",
                i, i + 1, i % 9 + 1, i % 20 + 1, 180000 + i, i % 100);
        }
        std::filesystem::path file = folder / "Benchmark_Export.csv";
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(csv.data(), 1, csv.size(), out);
        std::fclose(out);
        return file;
    }();
    return path;
}

void ReadPlaylist(benchmark::State& state) {
    auto app = mervo::NewApp();
    for (auto _ : state) {
        auto playlist = app->ReadPlaylist(exportFile().string());
        if (!playlist || playlist->tracks.size() != trackCount) state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(playlist);
    }
}
BENCHMARK(ReadPlaylist)->Unit(benchmark::kMillisecond);

constexpr const char* pythonReader = R"(
import csv, sys, time

def read(path):
    with open(path, newline='', encoding='utf-8') as f:
        rows = csv.reader(f, strict=True)
        header = {cell.lstrip('\ufeff'): i for i, cell in enumerate(next(rows))}
        uri, title, artist, duration = (header['Track URI'], header['Track Name'], header['Artist Name(s)'],
                                        header['Duration (ms)'])
        tracks = []
        for row in rows:
            if not row or not row[title]:
                continue
            cell = row[duration]
            seconds = int(int(cell) / 1000) if cell.lstrip('+-').isdigit() else 0
            tracks.append((row[uri], row[title], row[artist].replace(';', ', '), seconds))
        return tracks

path, repetitions = sys.argv[1], int(sys.argv[2])
read(path)
start = time.perf_counter(), time.process_time()
for _ in range(repetitions):
    read(path)
print((time.perf_counter() - start[0]) / repetitions, (time.process_time() - start[1]) / repetitions)
)";

// The reference: the time per read that Python measured over 20 reads, as
// real time and, in the counter, as processor time (comparable with the CPU
// column when other work shares the machine).
void PythonCsvReference(benchmark::State& state) {
    auto run = mervo::runCommand(mervo::Command{.program = "python3",
                                                .args = {"-c", pythonReader, exportFile().string(), "20"}});
    if (!run || !run->succeeded()) {
        state.SkipWithError("python3 failed");
        return;
    }
    char* rest = nullptr;
    double seconds = std::strtod(run->output.c_str(), &rest);
    double processorSeconds = std::strtod(rest, nullptr);
    for (auto _ : state) state.SetIterationTime(seconds);
    state.counters["cpu_ms"] = processorSeconds * 1000;
}
BENCHMARK(PythonCsvReference)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
