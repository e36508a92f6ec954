#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/executable.hpp"
#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using namespace std::chrono_literals;

Command shell(std::string script) { return Command{.program = "/bin/sh", .args = {"-c", std::move(script)}}; }

// Waits (up to 5 s) for a process that is not ours to end. A killed process
// closes its pipes before it is done dying, so a check made the moment the
// run returns would race with the kernel.
bool processEnds(const std::string& pidText) {
    pid_t pid = std::stoi(pidText);
    int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (exited < 0) return errno == ESRCH;
    pollfd watch{exited, POLLIN, 0};
    int ready = ::poll(&watch, 1, 5000);
    ::close(exited);
    return ready == 1;
}

TEST(RunCommand, CollectsOutputAndErrorsApartOrMerged) {
    auto apart = runCommand(shell("echo out; echo err >&2; exit 3"));
    ASSERT_TRUE(apart);
    EXPECT_EQ(apart->output, "out\n");
    EXPECT_EQ(apart->errors, "err\n");
    EXPECT_EQ(apart->exitCode, 3);
    EXPECT_EQ(apart->statusText(), "exit status 3");

    Command merged = shell("echo out; echo err >&2");
    merged.mergeOutput = true;
    auto together = runCommand(merged);
    ASSERT_TRUE(together);
    EXPECT_EQ(together->output, "out\nerr\n");
    EXPECT_TRUE(together->succeeded());
}

// A descriptor opened without close-on-exec, as a library's accepted
// connection may be; held at a number no test otherwise uses.
class LeakyDescriptor {
public:
    LeakyDescriptor() { ::dup2(STDIN_FILENO, number); }
    ~LeakyDescriptor() { ::close(number); }
    static constexpr int number = 517;
};

TEST(RunCommand, TheProgramHoldsNoDescriptorOfOursButItsStandardOnes) {
    LeakyDescriptor leaky;
    const std::string check = "if [ -e /proc/$$/fd/517 ]; then echo held; else echo none; fi";
    ASSERT_TRUE(std::filesystem::exists("/proc/self/fd/517"));
    auto run = runCommand(shell(check));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->output, "none\n");

    testing::TempDir dir;
    testing::writeFile(dir / "restarted", "#!/bin/sh\n(" + check + ") > \"$0.fds\"\n");
    std::filesystem::permissions(dir / "restarted", std::filesystem::perms::owner_all);
    ASSERT_TRUE(startDetached(dir / "restarted"));
    ASSERT_TRUE(testing::waitForFile(dir / "restarted.fds"));
    EXPECT_EQ(testing::readFile(dir / "restarted.fds"), "none\n");
}

TEST(RunCommand, ArgumentsAreDataNotShellText) {
    auto run = runCommand(Command{.program = "printf", .args = {"%s|", "a b", "$(id)", "; rm -rf /", "\"'"}});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->output, "a b|$(id)|; rm -rf /|\"'|");
}

TEST(RunCommand, FeedsInputAndOtherwiseGivesTheNullDevice) {
    std::string big(1 << 20, 'x');
    Command echo{.program = "cat", .input = big};
    auto fed = runCommand(echo);
    ASSERT_TRUE(fed);
    EXPECT_EQ(fed->output.size(), big.size());

    auto empty = runCommand(Command{.program = "cat"});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->output, "");
}

TEST(RunCommand, InputMadeAfterTheStartReachesTheRunningProgram) {
    testing::TempDir dir;
    auto started = dir.path() / "started";
    std::string big(1 << 20, 'y');
    Command late = shell("echo yes > '" + started.string() + "'; cat");
    late.laterInput = [&]() -> Result<std::string_view> {
        // Made only once the program runs: the two overlap.
        EXPECT_TRUE(testing::waitForFile(started));
        return std::string_view(big);
    };
    auto fed = runCommand(late);
    ASSERT_TRUE(fed);
    EXPECT_EQ(fed->output.size(), big.size());

    late.laterInput = [] { return Result<std::string_view>(fail("no input")); };
    auto failed = runCommand(late);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->output, "");
    EXPECT_TRUE(failed->succeeded());
}

TEST(RunCommand, ReportsAProgramThatCannotStart) {
    auto missing = runCommand(Command{.program = "mervo-no-such-tool"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "exec: \"mervo-no-such-tool\": executable file not found in $PATH");

    auto path = runCommand(Command{.program = "/nonexistent/tool"});
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), "fork/exec /nonexistent/tool: No such file or directory");
}

TEST(RunCommand, DeadlineKillsAProgramThatIgnoresTerminationAndItsChildren) {
    testing::TempDir dir;
    // The child ignores SIGTERM and leaves a grandchild holding the pipes.
    Command stubborn = shell("trap '' TERM; sleep 30 & echo $! > " + (dir / "grandchild").string() + "; wait");
    stubborn.deadline = 300ms;
    auto started = std::chrono::steady_clock::now();
    auto run = runCommand(stubborn);
    ASSERT_TRUE(run);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_TRUE(run->killed);
    EXPECT_EQ(run->statusText(), "signal: killed");
    EXPECT_TRUE(processEnds(testing::readFile(dir / "grandchild")));
}

TEST(RunCommand, StallLimitSparesWorkThatMovesAndEndsWorkThatDoesNot) {
    std::atomic<std::uint64_t> moves = 0;
    Command moving = shell("sleep 2");
    moving.progress = [&] { return moves++; };
    moving.stallLimit = 500ms;
    auto spared = runCommand(moving);
    ASSERT_TRUE(spared);
    EXPECT_FALSE(spared->killed);
    EXPECT_TRUE(spared->succeeded());

    Command still = shell("sleep 30");
    still.progress = [] { return std::uint64_t{7}; };
    still.stallLimit = 500ms;
    auto ended = runCommand(still);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->killed);
}

TEST(RunCommand, HoldsAtMostTheCapOfOutputAndReadsTheRestToTheEnd) {
    auto run = runCommand(shell("head -c " + std::to_string(maxHeldOutput + 100000) + " /dev/zero; echo done >&2"));
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->succeeded());
    EXPECT_EQ(run->output.size(), maxHeldOutput);
    EXPECT_TRUE(run->outputCut);
    EXPECT_EQ(run->errors, "done\n");
}

TEST(RunCommand, StopRequestEndsTheRun) {
    std::stop_source stop;
    Command waiting = shell("sleep 30");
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

TEST(RunCommand, ManyRunsAtOnceKeepTheirOwnOutput) {
    std::vector<std::jthread> threads;
    std::atomic<int> correct = 0;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i, &correct] {
            auto run = runCommand(Command{.program = "echo", .args = {std::to_string(i)}});
            if (run && run->output == std::to_string(i) + "\n") ++correct;
        });
    }
    threads.clear();
    EXPECT_EQ(correct, 8);
}

TEST(RunCommand, BackgroundWorkRunsNicerThanWe) {
    errno = 0;
    int ours = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    // A moment's sleep first: the priority is lowered just after the start.
    Command background = shell("sleep 0.2; nice");
    background.belowNormalPriority = true;
    auto lowered = runCommand(background);
    ASSERT_TRUE(lowered);
    EXPECT_EQ(std::stoi(lowered->output), std::min(ours + 10, 19));
    auto plain = runCommand(shell("nice"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::stoi(plain->output), ours);
}

TEST(RunCommand, ProgramsStillRunningEndWithUs) {
    auto started = std::chrono::steady_clock::now();
    std::atomic<bool> ended = false;
    std::jthread run([&] {
        auto result = runCommand(shell("sleep 30 & sleep 30; wait"));
        ended = result && result->signal == SIGKILL;
    });
    // endStartedPrograms is what the process does on its way out.
    while (std::chrono::steady_clock::now() - started < 5s) {
        endStartedPrograms();
        if (ended) break;
        std::this_thread::sleep_for(20ms);
    }
    run.join();
    EXPECT_TRUE(ended);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace mervo
