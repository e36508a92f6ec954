/*
 * Checks the daily yt-dlp self-update: when it runs, what it logs, and how it shares the app with
 * installs, startup and shutdown. A marker file in the data folder records the last successful
 * update by its modification time, so the tests age that file instead of waiting. A scripted fake
 * stands in for yt-dlp and logs its calls. The update holds setupMu while it runs, and
 * installTools takes the same mutex, so the two never overlap. Startup launches the update on a
 * thread that ends with the app.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "setup/tool_fixture.hpp"
#include "setup/tools.hpp"
#include "setup/ytdlp_refresh.hpp"

namespace mervo {
namespace {

using namespace std::chrono_literals;
using ::testing::ContainsRegex;
using testing::FakeYtDlp;
using ::testing::HasSubstr;
using testing::ScopedEnv;
using testing::TempDir;

using FileClock = std::filesystem::file_time_type::clock;

// The file's modification time is what counts; the tests write it empty.
std::filesystem::path markerOf(const App& app) { return app.dataDir / ".yt-dlp-updated"; }

// Writing the file sets its time to now, so the age has to be applied afterwards.
void touch(const std::filesystem::path& path, std::chrono::hours age) {
    testing::writeFile(path, "");
    std::filesystem::last_write_time(path, FileClock::now() - age);
}

TEST(RefreshYtDlp, RunsWhenTheMarkerIsMissingOrOlderThanADay) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    struct Case {
        const char* name;
        std::optional<std::chrono::hours> markerAge;
        bool runs;
    } cases[] = {{"first start", std::nullopt, true}, {"23 hours", 23h, false}, {"25 hours", 25h, true}};
    // Each row has its own home folder, set before the app is created, so no marker is carried
    // over from the row before.
    for (const Case& c : cases) {
        TempDir home;
        ScopedEnv homeFolder(testing::homeVariable, home.path().string());
        FakeYtDlp ytDlp(
            nlohmann::json::array({{{"match", "-U"}, {"stdout", "Updating to stable@2026.12.01\nUpdated yt-dlp\n"}}}));
        auto app = NewApp();
        if (c.markerAge) touch(markerOf(*app), *c.markerAge);
        // A minute of slack allows for coarse file times. It still tells a renewed marker from the
        // old one, which is 25 hours old in the last row.
        auto before = FileClock::now() - 1min;

        ::testing::internal::CaptureStderr();
        app->updateYtDlp();
        std::string log = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(ytDlp.calls().size(), c.runs ? 1u : 0u) << c.name;
        // A refresh that is not due leaves no trace: no call and no log line.
        if (!c.runs) {
            EXPECT_EQ(log, "") << c.name;
            continue;
        }
        EXPECT_EQ(ytDlp.calls()[0], std::vector<std::string>{"-U"}) << c.name;
        // The log line ends with the last line of yt-dlp's output; "Updating to stable" before it
        // is left out.
        EXPECT_THAT(log, ContainsRegex("setup: " + FakeYtDlp::program().string() +
                                       " -U took [0-9]+s err=<nil>: Updated yt-dlp\n"))
            << c.name;
        ASSERT_TRUE(std::filesystem::exists(markerOf(*app))) << c.name;
        EXPECT_GT(std::filesystem::last_write_time(markerOf(*app)), before) << c.name;
    }
}

TEST(RefreshYtDlp, AFailureIsLoggedAndLeavesTheMarkerAsItWas) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    // Both states make a refresh due: no marker at all, and one of 30 hours. Since a failure
    // leaves either as it was, the refresh stays due and the next start tries again.
    for (std::optional<std::chrono::hours> age : {std::optional<std::chrono::hours>(), std::optional(30h)}) {
        TempDir home;
        ScopedEnv homeFolder(testing::homeVariable, home.path().string());
        FakeYtDlp ytDlp(nlohmann::json::array(
            {{{"match", "-U"}, {"stderr", "ERROR: Unable to write to the executable\n"}, {"exit", 1}}}));
        auto app = NewApp();
        if (age) touch(markerOf(*app), *age);
        // Read back from the file rather than computed, so that rounding by the file system cannot
        // upset the exact comparison below.
        auto markerTime = age ? std::optional(std::filesystem::last_write_time(markerOf(*app))) : std::nullopt;

        ::testing::internal::CaptureStderr();
        app->updateYtDlp();
        std::string log = ::testing::internal::GetCapturedStderr();

        EXPECT_THAT(log,
                    ContainsRegex(" -U took [0-9]+s err=exit status 1: ERROR: Unable to write to the executable\n"));
        if (markerTime) {
            EXPECT_EQ(std::filesystem::last_write_time(markerOf(*app)), *markerTime);
        } else {
            EXPECT_FALSE(std::filesystem::exists(markerOf(*app)));
        }
    }
}

TEST(RefreshYtDlp, KillsARefreshThatOutlivesItsDeadline) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    TempDir home;
    ScopedEnv homeFolder(testing::homeVariable, home.path().string());
    FakeYtDlp ytDlp(nlohmann::json::array({{{"match", "-U"}, {"delay", 600}}}));
    auto app = NewApp();
    ::testing::internal::CaptureStderr();
    // Called directly, not through the app, so that a short timeout can be passed.
    refreshYtDlp(app->ytDlp, app->dataDir, app->setupMu, {.timeout = 500ms});
    // The killed process printed nothing, so the error text also fills the place of its last
    // output line and appears twice.
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("err=signal: killed: signal: killed\n"));
    EXPECT_FALSE(std::filesystem::exists(markerOf(*app)));
}

TEST(RefreshYtDlp, WithoutYtDlpDoesNothingAtAll) {
    TempDir home;
    ScopedEnv homeFolder(testing::homeVariable, home.path().string());
    // Points at a file that does not exist. A missing yt-dlp is no failure here: nothing is
    // logged, and no marker is written that would put off the first real update.
    ScopedEnv ytDlp("YT_DLP_PATH", (home / "no-yt-dlp").string());
    auto app = NewApp();
    ::testing::internal::CaptureStderr();
    app->updateYtDlp();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(std::filesystem::exists(markerOf(*app)));
}

TEST(RefreshYtDlp, AnInstallWaitsForARunningRefresh) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    // The order of these overrides matters: those below replace the values the machine has just
    // set. The new search path leaves out the link folder, so ffmpeg is looked for by its full
    // path, and yt-dlp is the fake, leaving one tool to install.
    testing::ToolMachine machine;
    std::filesystem::path ffmpeg = machine.links() / "ffmpeg";
    ScopedEnv ffmpegPath("FFMPEG_PATH", ffmpeg.string());
    // Only the machine's tools and the system's own programs are on the path.
    ScopedEnv path("PATH", (machine.root() / "bin").string() + ":/usr/bin:/bin");
    FakeYtDlp ytDlp(nlohmann::json::array({{{"match", "-U"}, {"delay", 0.5}}}));
    auto app = NewApp();
    // The install fails unless it starts after the refresh has written its marker.
    machine.addWinget({{{"requires", markerOf(*app).string()}, {"install", ffmpeg.string()}}});

    std::thread refresh([&] { app->updateYtDlp(); });
    std::filesystem::path calls = std::getenv("FAKE_YTDLP_LOG");
    ASSERT_TRUE(testing::waitForFile(calls));  // the refresh holds setupMu now
    // Starts while the fake is still in its half-second delay. Without the shared mutex winget
    // would run at once, find no marker and fail.
    auto installed = installTools(app->tools(), app->setupMu, {.platform = "windows"});
    refresh.join();
    EXPECT_TRUE(installed) << installed.error().message();
    EXPECT_EQ(machine.wingetCalls().size(), 1u);
}

TEST(Startup, RemovesTheReplacedExecutableAndStartsTheRefresh) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    TempDir home;
    ScopedEnv homeFolder(testing::homeVariable, home.path().string());
    FakeYtDlp ytDlp;
    auto app = NewApp();
    // The old executable is looked for beside this path, under the same name with ".old" added, so
    // the path must be set before startup.
    app->executablePath = home / "mervo";
    testing::writeFile(home / "mervo.old", "previous version");

    app->startup(nullptr);
    EXPECT_FALSE(std::filesystem::exists(home / "mervo.old"));
    // The refresh runs on another thread, so its call may not be logged yet when startup returns.
    ASSERT_TRUE(testing::waitForFile(std::getenv("FAKE_YTDLP_LOG")));
    // Being declared after the app, this lock is released before the app is destroyed.
    std::lock_guard refreshOver(app->setupMu);  // the refresh has let go of the record
    EXPECT_EQ(ytDlp.calls(), std::vector<std::vector<std::string>>{{"-U"}});
}

// The refresh runs on the record's own thread: a record that goes while it
// runs ends the update, silently, and waits for it, instead of leaving it
// a record that is gone.
TEST(Startup, TheRecordEndsARefreshStillRunningWhenItGoes) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    TempDir home;
    ScopedEnv homeFolder(testing::homeVariable, home.path().string());
    FakeYtDlp ytDlp(nlohmann::json::array({{{"match", "-U"}, {"delay", 600}}}));
    auto app = NewApp();
    // Taken now, because the path comes from the app and is still needed after the app is gone.
    std::filesystem::path marker = markerOf(*app);
    ::testing::internal::CaptureStderr();
    app->startup(nullptr);
    // Makes sure the update is truly under way; otherwise the app could go before there was
    // anything to end.
    ASSERT_TRUE(testing::waitForFile(std::getenv("FAKE_YTDLP_LOG")));
    // Returns once the refresh thread is done. With a delay of 600 in the fake, the update must be
    // cut short rather than waited out. The capture of stderr is still on, so a log line written
    // during this step would be caught.
    app.reset();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace mervo
