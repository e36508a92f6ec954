#include <gtest/gtest.h>

#include <thread>

#include "platform/process.hpp"
#include "support/test_support.hpp"
#include "update/self_update.hpp"

namespace mervo {
namespace {

// Windows keeps a running program's file from being deleted or written, but
// lets it be renamed: the update moves it aside while it runs.
TEST(SwapExecutable, ReplacesTheRunningProgramWhichGoesOnRunning) {
    testing::TempDir dir;
    std::filesystem::path executable = dir / "mervo.exe";
    std::filesystem::copy_file(MERVO_TEST_CHILD, executable);
    testing::writeFile(dir / "mervo.exe.new", "the new version");

    std::stop_source stop;
    Result<Completion> oldRun = fail("not run");
    std::jthread running([&] {
        oldRun = runCommand(Command{.program = executable.string(),
                                    .args = {"mark", (dir / "started").string(), "sleep", "30000"},
                                    .stop = stop.get_token()});
    });
    ASSERT_TRUE(testing::waitForFile(dir / "started"));

    ASSERT_TRUE(swapExecutable(executable, dir / "mervo.exe.new"));
    EXPECT_EQ(testing::readFile(executable), "the new version");
    EXPECT_FALSE(std::filesystem::exists(dir / "mervo.exe.new"));
    EXPECT_TRUE(std::filesystem::exists(dir / "mervo.exe.old"));

    stop.request_stop();
    running.join();
    ASSERT_TRUE(oldRun) << oldRun.error().message();
    EXPECT_TRUE(oldRun->killed);  // it ran from the moved file until stopped
    // Once it has ended, the next start's clean-up can delete it.
    std::error_code error;
    EXPECT_TRUE(std::filesystem::remove(dir / "mervo.exe.old", error)) << error.message();
}

}  // namespace
}  // namespace mervo
