// The answer of a LoadLibrary call built in the process, without the socket:
// a 7 MB library document made into the call's JSON text (its UTF-8 check,
// its length and every piece) beside copying the same bytes in
// pieces of the same size, the least any answer of the document costs. The
// document is like the one of backend/bench/library-transport: every
// character JSON escapes and text from several scripts in each title.
// Run: build/bench/call_text_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bridge/json_text.hpp"
#include "turns.hpp"

namespace {

constexpr std::size_t librarySize = 7 * 1024 * 1024;
constexpr std::size_t pieceSize = 64 * 1024;

// The songs' texts are joined by hand: an ordered JSON object searches all
// its keys on every insertion, which for 20,000 songs takes longer than the
// figures.
std::string libraryDocument() {
    const std::string escapes = "\"\\/\b\f\n\r\t\x01\x1f";
    std::string firstSongs;
    std::string known;
    for (int n = 1; firstSongs.size() + known.size() < librarySize; ++n) {
        std::string id = fmt::format("v{:010d}", n);
        std::string song = mervo::Json{
            {"id", id},
            {"title", fmt::format("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5 {} {}", escapes, n)},
            {"artist", fmt::format("Artist {}", n % 97)},
            {"duration", 120 + n % 240},
            {"image",
             fmt::format("https://img.example/vi/{}/hq.jpg",
                         id)}}.dump();
        if (n <= 2000) firstSongs += (n > 1 ? "," : "") + song;
        known += fmt::format("{}\"{}\":{}", n > 1 ? "," : "", id, song);
    }
    return R"({"playlists":[{"id":"p","name":"All","songs":[)" + firstSongs + R"(]}],"known":{)" + known + "}}";
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void LoadLibraryAnswerVsCopy(benchmark::State& state) {
    const std::string document = libraryDocument();
    std::vector<double> oursTimes, copyTimes;
    std::size_t answerSize = 0;
    bench::Ratios ratios;
    for (auto _ : state) {
        ratios = bench::inTurns(
            41,
            [&] {
                std::string loaded = document;  // what reading the file gives, moved into the answer
                auto start = Clock::now();
                mervo::CallResultText answer{mervo::Json(std::move(loaded))};
                std::size_t sent = 0;
                for (std::string_view piece = answer.next(); !piece.empty(); piece = answer.next()) {
                    sent += piece.size();
                }
                double took = millisecondsSince(start);
                if (sent != answer.size()) std::abort();
                answerSize = sent;
                return oursTimes.emplace_back(took);
            },
            [&] {
                std::string piece(pieceSize, '\0');
                auto start = Clock::now();
                for (std::size_t at = 0; at < document.size(); at += pieceSize) {
                    std::size_t length = std::min(pieceSize, document.size() - at);
                    std::memcpy(piece.data(), document.data() + at, length);
                    benchmark::DoNotOptimize(piece.data());
                }
                return copyTimes.emplace_back(millisecondsSince(start));
            });
    }
    bench::Report report(state);
    report.ratios("time_ratio", ratios);
    report.value("mervo_ms", bench::median(oursTimes));
    report.value("copy_ms", bench::median(copyTimes));
    report.value("document_MB", static_cast<double>(document.size()) / (1024 * 1024));
    report.value("answer_MB", static_cast<double>(answerSize) / (1024 * 1024));
}
BENCHMARK(LoadLibraryAnswerVsCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
