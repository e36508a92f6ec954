#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "offline/audio_folder.hpp"
#include "offline/download_progress.hpp"

namespace mervo {
namespace {

using namespace std::chrono_literals;
using testing::AudioFolder;
using testing::FakeDefaultBrowser;
using testing::FakeYtDlp;

TEST(ProgressOfLine, ReadsTheMachineLinesAndIgnoresTheRest) {
    struct Case {
        const char* line;
        std::optional<double> fraction;
    };
    for (const Case& c : {
             Case{"mervo-progress 250 1000 NA", 0.25},
             Case{"mervo-progress 250 1000 NA\r", 0.25},
             Case{"mervo-progress 1000 1000 1000", 1.0},
             Case{"mervo-progress 300 NA 1200.5", 300 / 1200.5},
             Case{"mervo-progress 0 4000 NA", 0.0},
             // An estimate can fall short of what has come already.
             Case{"mervo-progress 5000 NA 4000", 1.0},
             Case{"mervo-progress NA NA NA", std::nullopt},
             Case{"mervo-progress 10 NA NA", std::nullopt},
             Case{"mervo-progress 10 0 NA", std::nullopt},
             Case{"mervo-progress -5 100 NA", std::nullopt},
             Case{"mervo-progress 10 100", std::nullopt},
             Case{"mervo-progress 10 100 NA extra", std::nullopt},
             Case{"mervo-progress 1e2x 100 NA", std::nullopt},
             Case{"[youtube] dQw4w9WgXcQ: Downloading webpage", std::nullopt},
             Case{"[download]  42.0% of 3.20MiB at 1.00MiB/s ETA 00:02", std::nullopt},
             Case{"", std::nullopt},
         }) {
        auto fraction = progressOfLine(c.line);
        ASSERT_EQ(fraction.has_value(), c.fraction.has_value()) << c.line;
        if (fraction) {
            EXPECT_DOUBLE_EQ(*fraction, *c.fraction) << c.line;
        }
    }
}

TEST(OutputLines, JoinsLinesCutBetweenPieces) {
    std::vector<std::string> lines;
    OutputLines output([&](std::string_view line) { lines.emplace_back(line); });
    for (std::string_view piece : {"one\ntw", "o", "\n\nthree\nfo", "ur"}) output.add(piece);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"}));
}

bool processAlive(int pid) {
    std::string stat = testing::readFile("/proc/" + std::to_string(pid) + "/stat");
    // Gone, or a zombie waiting for its reaper: either way it no longer runs.
    return !stat.empty() && stat.find(") Z ") == std::string::npos;
}

// Ten steps of a song, `delay` seconds apart; the fake's file grows by 1,000
// bytes with each line it prints, eleven in all.
constexpr std::size_t wholeSong = 11000;
nlohmann::json stepsOf(double delay, const std::string& childPidFile = "") {
    nlohmann::json steps = nlohmann::json::array({"[youtube] aaaaaaaaaaa: Downloading webpage"});
    for (int step = 1; step <= 10; ++step)
        steps.push_back("mervo-progress " + std::to_string(step * 1000) + " 10000 NA");
    nlohmann::json rule{{"progress", steps}, {"step_delay", delay}};
    if (!childPidFile.empty()) rule["child_pid_file"] = childPidFile;
    return nlohmann::json::array({rule});
}

// Waits until the download shows up as running, with at least `percent`.
bool awaitProgress(App& app, const std::string& id, std::int64_t percent) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        auto running = app.DownloadProgress();
        if (auto found = running.find(id); found != running.end() && found->second >= percent) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class RunningDownload : public ::testing::Test {
protected:
    FakeDefaultBrowser noBrowser{""};
};

TEST_F(RunningDownload, ReportsHowFarItIsWhileItRuns) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(stepsOf(0.15));
    AudioFolder folder;
    EXPECT_TRUE(folder.app().DownloadProgress().empty());
    auto download = std::async(std::launch::async, [&] { return folder.app().Download("aaaaaaaaaaa", 0); });
    EXPECT_TRUE(awaitProgress(folder.app(), "aaaaaaaaaaa", 30));
    auto done = download.get();
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(folder.app().Downloaded(), std::vector<std::string>{"aaaaaaaaaaa"});
    EXPECT_EQ(testing::readFile(folder.audioDir() / "aaaaaaaaaaa.m4a").size(), wholeSong);
    EXPECT_TRUE(folder.app().DownloadProgress().empty());
}

TEST_F(RunningDownload, CancelEndsTheToolAndAllItStartedAndLeavesNoFile) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    testing::TempDir scratch;
    auto pidFile = scratch.path() / "child.pid";
    FakeYtDlp fake(stepsOf(2, pidFile.string()));
    AudioFolder folder;
    auto download = std::async(std::launch::async, [&] { return folder.app().Download("aaaaaaaaaaa", 0); });
    ASSERT_TRUE(awaitProgress(folder.app(), "aaaaaaaaaaa", 10));
    int child = std::stoi(testing::readFile(pidFile));
    ASSERT_TRUE(processAlive(child));

    auto cancelled = std::chrono::steady_clock::now();
    ASSERT_TRUE(folder.app().CancelDownload("aaaaaaaaaaa"));
    ASSERT_EQ(download.wait_for(1s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 1s);
    auto answer = download.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), "download cancelled");
    EXPECT_FALSE(processAlive(child));
    EXPECT_EQ(folder.app().DiskUsage(), 0);
    EXPECT_TRUE(folder.app().DownloadProgress().empty());
}

TEST_F(RunningDownload, CancelOfWhatIsNotRunningIsRefused) {
    AudioFolder folder;
    struct Case {
        const char* id;
        const char* message;
    };
    for (const Case& c : {
             Case{"aaaaaaaaaaa", R"(no download of "aaaaaaaaaaa" is running)"},
             Case{"../x", R"(invalid video id "../x")"},
         }) {
        auto cancelled = folder.app().CancelDownload(c.id);
        ASSERT_FALSE(cancelled) << c.id;
        EXPECT_EQ(cancelled.error().message(), c.message);
    }
}

TEST_F(RunningDownload, ASecondDownloadOfTheSameSongIsRefusedWhileTheFirstRuns) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(stepsOf(0.1));
    AudioFolder folder;
    auto first = std::async(std::launch::async, [&] { return folder.app().Download("aaaaaaaaaaa", 0); });
    ASSERT_TRUE(awaitProgress(folder.app(), "aaaaaaaaaaa", 0));
    auto second = folder.app().Download("aaaaaaaaaaa", 0);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), R"("aaaaaaaaaaa" is already downloading)");
    EXPECT_TRUE(first.get());
}

// A cancel that meets the end of the run leaves the whole song (and the
// download answers as done) or nothing (and it answers as cancelled).
TEST_F(RunningDownload, ACancelAtTheEndLeavesAWholeSongOrNone) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(stepsOf(0.02));
    for (int turn = 0; turn < 8; ++turn) {
        AudioFolder folder;
        auto download = std::async(std::launch::async, [&] { return folder.app().Download("aaaaaaaaaaa", 0); });
        awaitProgress(folder.app(), "aaaaaaaaaaa", 60 + turn * 5);
        (void)folder.app().CancelDownload("aaaaaaaaaaa");
        auto answer = download.get();
        if (answer) {
            EXPECT_EQ(testing::readFile(folder.audioDir() / "aaaaaaaaaaa.m4a").size(), wholeSong) << turn;
            EXPECT_EQ(folder.app().DiskUsage(), static_cast<std::int64_t>(wholeSong)) << turn;
        } else {
            EXPECT_EQ(answer.error().message(), "download cancelled") << turn;
            EXPECT_EQ(folder.app().DiskUsage(), 0) << turn;
        }
    }
}

}  // namespace
}  // namespace mervo
