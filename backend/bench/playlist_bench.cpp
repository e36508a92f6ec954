// Reading a 10,000-track playlist export, beside Python's csv module reading
// the same file into the same fields in the same run (the reference; its
// time is measured inside Python, without the interpreter's start). The two
// take turns; each turn is the processor time of the fastest of the same
// number of reads, counting the freeing of what was read on both sides.
// Run: build/bench/playlist_bench
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fmt/format.h>

#include "app/app.hpp"
#include "platform/process.hpp"
#include "turns.hpp"

namespace {

constexpr int trackCount = 10000;

// An export with the columns the export tool writes, quoted as it quotes,
// in a folder of its own that goes when the benchmark ends.
struct ExportFile {
    std::filesystem::path folder;
    std::filesystem::path file;

    ExportFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mervo-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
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
        file = folder / "Benchmark_Export.csv";
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(csv.data(), 1, csv.size(), out);
        std::fclose(out);
    }
    ~ExportFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const std::filesystem::path& exportFile() {
    static const ExportFile made;
    return made.file;
}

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

def fastest(path, repetitions):
    best = float('inf')
    for _ in range(repetitions):
        start = time.process_time()
        # The result is freed before the clock is read again.
        read(path)
        best = min(best, time.process_time() - start)
    return best

print(fastest(sys.argv[1], int(sys.argv[2])))
)";

double processorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A read and the freeing of what it read, as Python's is timed.
double mervoRead(mervo::App& app) {
    double start = processorSeconds();
    {
        auto playlist = app.ReadPlaylist(exportFile().string());
        if (!playlist || playlist->tracks.size() != trackCount) std::abort();
    }
    return processorSeconds() - start;
}

// Processor time of the fastest of the reads: other work on the machine
// only ever makes a read slower, so the fastest is the fairest figure for
// both sides.
double fastestMervoRead(int repetitions) {
    auto app = mervo::NewApp();
    double best = 1e9;
    for (int i = 0; i < repetitions; ++i) best = std::min(best, mervoRead(*app));
    return best;
}

// The reference: Python's csv module reading the same file into the same
// fields, timed inside Python, without the interpreter's start.
double fastestPythonRead(int repetitions) {
    auto run = mervo::runCommand(mervo::Command{
        .program = "python3", .args = {"-c", pythonReader, exportFile().string(), std::to_string(repetitions)}});
    if (!run || !run->succeeded()) std::abort();
    return std::strtod(run->output.c_str(), nullptr);
}

// Both readers run on one processor (Python inherits it), taking turns, so
// neither gains from a faster or quieter processor than the other had.
void stayOnThisProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(::sched_getcpu(), &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

// Each pair's ratio is Python's time over Mervo's: how many times faster
// Mervo reads.
void ReadPlaylist(benchmark::State& state) {
    stayOnThisProcessor();
    constexpr int reads = 20;
    std::vector<double> mervoTimes, pythonTimes;
    bench::Ratios ratios;
    for (auto _ : state) {
        ratios = bench::inTurns(
            9, [&] { return 1 / mervoTimes.emplace_back(fastestMervoRead(reads)); },
            [&] { return 1 / pythonTimes.emplace_back(fastestPythonRead(reads)); });
    }
    bench::Report report(state);
    report.ratios("times_faster", ratios);
    report.value("mervo_ms", bench::median(mervoTimes) * 1000);
    report.value("python_csv_ms", bench::median(pythonTimes) * 1000);
}
BENCHMARK(ReadPlaylist)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
