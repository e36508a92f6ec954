#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "media/ytdlp.hpp"
#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using namespace std::chrono_literals;

Command child(std::vector<std::string> steps) { return Command{.program = MERVO_TEST_CHILD, .args = std::move(steps)}; }

TEST(RunCommandWindows, CollectsOutputAndErrorsApartOrMerged) {
    auto apart = runCommand(child({"out", "out\n", "err", "err\n", "exit", "3"}));
    ASSERT_TRUE(apart) << apart.error().message();
    EXPECT_EQ(apart->output, "out\n");
    EXPECT_EQ(apart->errors, "err\n");
    EXPECT_EQ(apart->exitCode, 3);
    EXPECT_EQ(apart->statusText(), "exit status 3");

    Command merged = child({"out", "out\n", "err", "err\n"});
    merged.mergeOutput = true;
    auto together = runCommand(merged);
    ASSERT_TRUE(together);
    EXPECT_EQ(together->output, "out\nerr\n");
    EXPECT_TRUE(together->succeeded());
}

TEST(RunCommandWindows, ArgumentsArriveUnchanged) {
    std::vector<std::string> arguments{
        "plain",
        "",
        "two words",
        R"(C:\dir\)",
        R"(C:\my dir\)",
        R"(say "hi")",
        R"(a\"b)",
        R"(\\server\share\)",
        R"(lofi & calc | x ^ "y" %PATH% !x!)",
        "tab\there",
        "Sigur Rós — Hoppípolla 🎵",
    };
    std::vector<std::string> steps{"args"};
    steps.insert(steps.end(), arguments.begin(), arguments.end());
    auto run = runCommand(child(steps));
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_EQ(nlohmann::json::parse(run->output).get<std::vector<std::string>>(), arguments);
}

TEST(RunCommandWindows, FeedsInputAndOtherwiseGivesTheNullDevice) {
    std::string big(1 << 20, 'x');
    Command echo = child({"echo"});
    echo.input = big;
    auto fed = runCommand(echo);
    ASSERT_TRUE(fed);
    EXPECT_EQ(fed->output.size(), big.size());

    auto empty = runCommand(child({"echo"}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->output, "");
}

TEST(RunCommandWindows, HiddenWindowAsksForAHiddenStart) {
    Command hidden = child({"startup"});
    hideWindow(hidden);
    EXPECT_EQ(runCommand(hidden)->output, "hidden");
    EXPECT_EQ(runCommand(child({"startup"}))->output, "default");
}

TEST(RunCommandWindows, FindsABareNameOnPathWithPathextButNotInTheWorkingFolder) {
    testing::TempDir tools;
    std::filesystem::copy_file(MERVO_TEST_CHILD, tools / "mervo-tool.exe");
    {
        testing::ScopedEnv path("PATH", "relative;" + tools.path().string());
        testing::ScopedEnv pathExt("PATHEXT", ".COM;.EXE");
        auto run = runCommand(Command{.program = "mervo-tool", .args = {"out", "found"}});
        ASSERT_TRUE(run) << run.error().message();
        EXPECT_EQ(run->output, "found");
    }
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(tools.path());
    auto planted = runCommand(Command{.program = "mervo-tool"});
    std::filesystem::current_path(previous);
    ASSERT_FALSE(planted);
    EXPECT_EQ(planted.error().message(), "exec: \"mervo-tool\": executable file not found in %PATH%");

    auto missing = runCommand(Command{.program = (tools / "absent.exe").string()});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message().starts_with("fork/exec ")) << missing.error().message();
}

// cmd.exe would read &, |, ^ and % in a query as its own syntax: a batch
// file named as the tool is refused before anything runs.
TEST(RunCommandWindows, RefusesBatchFilesWhateverTheArguments) {
    testing::TempDir tools;
    std::filesystem::path marker = tools / "ran";
    testing::writeFile(tools / "yt-dlp.cmd", "@echo off\r\necho ran > \"" + marker.string() + "\"\r\n");
    std::string query = R"(lofi" & echo injected > x & rem | ^ %PATH%)";

    auto direct = runCommand(Command{.program = (tools / "yt-dlp.cmd").string(), .args = {query}});
    ASSERT_FALSE(direct);
    EXPECT_NE(direct.error().message().find("batch files are not started"), std::string::npos);

    testing::ScopedEnv path("PATH", tools.path().string());
    testing::ScopedEnv ytDlp("YT_DLP_PATH", std::nullopt);
    auto search = runYtdlp(NewApp()->ytDlp, {"ytsearch15:" + query});
    ASSERT_FALSE(search);
    EXPECT_TRUE(search.error().message().starts_with("yt-dlp failed: fork/exec ")) << search.error().message();
    EXPECT_NE(search.error().message().find("batch files are not started"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

bool processEnds(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return true;  // already gone
    bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

TEST(RunCommandWindows, DeadlineKillsTheProgramAndWhatItStarted) {
    testing::TempDir dir;
    Command stubborn = child({"spawn", (dir / "grandchild").string(), "sleep", "30000"});
    stubborn.deadline = 2s;
    auto started = std::chrono::steady_clock::now();
    auto run = runCommand(stubborn);
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_TRUE(run->killed);
    EXPECT_FALSE(run->succeeded());
    std::string grandchild = testing::readFile(dir / "grandchild");
    ASSERT_FALSE(grandchild.empty());
    EXPECT_TRUE(processEnds(static_cast<DWORD>(std::stoul(grandchild))));
}

TEST(RunCommandWindows, StopRequestEndsTheRun) {
    std::stop_source stop;
    Command waiting = child({"sleep", "30000"});
    waiting.stop = stop.get_token();
    std::jthread canceller([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    auto run = runCommand(waiting);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->killed);
    EXPECT_FALSE(run->succeeded());
}

// Each run's pipes reach only its own child, so a slow neighbour never holds
// another run's output open.
TEST(RunCommandWindows, ManyRunsAtOnceKeepTheirOwnOutput) {
    std::vector<std::jthread> threads;
    std::atomic<int> correct = 0;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i, &correct] {
            auto run = runCommand(child({"out", std::to_string(i), "sleep", std::to_string(50 * i)}));
            if (run && run->output == std::to_string(i)) ++correct;
        });
    }
    threads.clear();
    EXPECT_EQ(correct, 8);
}

}  // namespace
}  // namespace mervo
