/*
 * Checks how missing tools are found, which package manager commands would install them, and how
 * an install run reports success, failure and timeout. ToolMachine gives a test its own search
 * path and a scripted fake winget that logs its arguments, so nothing real is installed. A typical
 * test builds the machine, adds tools or winget rules, creates the app, runs installTools with the
 * app's tools and mutex, then reads the result, the winget log and MissingTools. The machine has
 * to outlive the app's lookups, since it holds the environment they depend on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "setup/tool_fixture.hpp"
#include "setup/tools.hpp"

namespace mervo {
namespace {

using namespace std::chrono_literals;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using testing::ScopedEnv;
using testing::ToolMachine;

// The full command line expected for one package, program first. Tests that compare it with the
// fake's log drop that first element, because the log holds the arguments alone.
std::vector<std::string> wingetLine(const std::string& program, const std::string& package) {
    return {program,
            "install",
            "--id",
            package,
            "--exact",
            "--source",
            "winget",
            "--scope",
            "user",
            "--silent",
            "--disable-interactivity",
            "--accept-source-agreements",
            "--accept-package-agreements"};
}

// Selects the winget commands on whatever system runs the tests, so the Windows install path is
// exercised with a fake that needs a POSIX shell. The timeout keeps its default.
const InstallOptions onWindows{.platform = "windows"};

// A carriage return alone also ends a line, so a progress display that redraws itself yields its
// final state, "progress 100%". The chosen line is trimmed. The error text stands in when the
// output is empty or blank, and with both empty the result is empty too.
TEST(LastLine, GivesTheLastNonBlankLineElseTheError) {
    struct Case {
        const char* output;
        const char* error;
        const char* line;
    } cases[] = {
        {"Found yt-dlp\r\nInstalling\r\n  Installer failed: 1603  \r\n\r\n", "exit status 1", "Installer failed: 1603"},
        {"progress 10%\rprogress 100%\r", "", "progress 100%"},
        {"one line", "", "one line"},
        {"  \n\t\r\n", "exit status 2", "exit status 2"},
        {"", "signal: killed", "signal: killed"},
        {"", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lastLine(c.output, c.error), c.line) << c.output;
}

// The same app is asked twice with a tool added in between, so the lookup must happen on each
// call; a result remembered from the first call would still name yt-dlp.
TEST(MissingTools, FindsBareNamesOnTheSearchPath) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    ToolMachine machine;
    ToolMachine::addTool(machine.links() / "ffmpeg");
    auto app = NewApp();
    EXPECT_EQ(app->MissingTools(), std::vector<std::string>{"yt-dlp"});
    ToolMachine::addTool(machine.links() / "yt-dlp");
    EXPECT_EQ(app->MissingTools(), std::vector<std::string>{});
}

TEST(InstallTools, RunsNothingWhenBothToolsArePresentEvenWithoutWinget) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    ToolMachine machine;
    ToolMachine::addTool(machine.links() / "yt-dlp");
    ToolMachine::addTool(machine.links() / "ffmpeg");
    auto app = NewApp();
    // No winget was added to the machine. Success here shows that the check for missing tools
    // comes before the search for a package manager, which would otherwise fail.
    EXPECT_TRUE(installTools(app->tools(), app->setupMu, onWindows));
    EXPECT_TRUE(app->InstallTools());  // this platform's row: nothing to do either
}

TEST(InstallTools, TakesAToolPathByExistence) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    ToolMachine machine;
    ToolMachine::addTool(machine.links() / "ffmpeg");
    ToolMachine::addTool(machine.root() / "my-yt-dlp");
    {
        // The block ends this override before the next one for the same variable begins. The file
        // lies outside the search path, so it can be found by its full path alone.
        ScopedEnv ytDlp("YT_DLP_PATH", (machine.root() / "my-yt-dlp").string());
        EXPECT_EQ(NewApp()->MissingTools(), std::vector<std::string>{});
    }
    ScopedEnv ytDlp("YT_DLP_PATH", (machine.root() / "gone" / "yt-dlp").string());
    machine.addWinget();  // "installs" without making the file appear there
    auto app = NewApp();
    EXPECT_EQ(app->MissingTools(), std::vector<std::string>{"yt-dlp"});
    // The fake winget reports success, but the configured path still leads nowhere. installTools
    // must look for the tools again after the commands and turn this into an error, rather than
    // rely on the exit status.
    auto installed = installTools(app->tools(), app->setupMu, onWindows);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message(), "installed, but yt-dlp still can't be found. Restart Mervo and try again");
}

TEST(InstallTools, WithoutWingetAsksForAppInstallerAndRunsNothing) {
    ToolMachine machine;
    auto app = NewApp();
    // Both tools are missing and the search path holds no winget, so the run has to end while the
    // commands are being worked out, before any is started.
    auto installed = installTools(app->tools(), app->setupMu, onWindows);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message(),
              "winget isn't available. Install \"App Installer\" from the Microsoft Store, then try again");
    EXPECT_TRUE(machine.wingetCalls().empty());
}

TEST(InstallTools, InstallsEachMissingToolInOrderIntoTheLinkFolder) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    ToolMachine machine;
    // Each rule applies to the call that names its package and creates the tool's file in the link
    // folder, which is on the search path. That is what lets the lookup after the install succeed.
    machine.addWinget({{{"match", "yt-dlp.yt-dlp"}, {"install", (machine.links() / "yt-dlp").string()}},
                       {{"match", "yt-dlp.FFmpeg"}, {"install", (machine.links() / "ffmpeg").string()}}});
    auto app = NewApp();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(installTools(app->tools(), app->setupMu, onWindows));
    std::string log = ::testing::internal::GetCapturedStderr();

    std::string winget = machine.winget().string();
    auto ytDlpLine = wingetLine(winget, "yt-dlp.yt-dlp");
    auto ffmpegLine = wingetLine(winget, "yt-dlp.FFmpeg");
    // Compares the whole log, so the order counts as well: yt-dlp first, then FFmpeg. Starting at
    // begin() + 1 leaves out the program path, which the fake does not log.
    EXPECT_EQ(machine.wingetCalls(),
              (std::vector<std::vector<std::string>>{{ytDlpLine.begin() + 1, ytDlpLine.end()},
                                                     {ffmpegLine.begin() + 1, ffmpegLine.end()}}));
    // The time taken varies from run to run, so the seconds are matched by a pattern. A successful
    // command is logged with "<nil>" as its error.
    EXPECT_THAT(log, ContainsRegex("setup: " + winget +
                                   " install --id yt-dlp.FFmpeg --exact --source winget --scope user --silent "
                                   "--disable-interactivity --accept-source-agreements --accept-package-agreements "
                                   "took [0-9]+s err=<nil>\n"));
    EXPECT_EQ(app->MissingTools(), std::vector<std::string>{});
}

TEST(InstallTools, WithOnlyFfmpegMissingRunsOneCommand) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    ToolMachine machine;
    ToolMachine::addTool(machine.links() / "yt-dlp");
    machine.addWinget({{{"install", (machine.links() / "ffmpeg").string()}}});
    auto app = NewApp();
    // The commands are built from what is missing, so a tool already present gets no command. They
    // are checked here before anything runs, then once more through the log.
    auto commands = installCommands(app->MissingTools(), "windows");
    ASSERT_TRUE(commands);
    EXPECT_EQ(*commands, std::vector<std::vector<std::string>>{wingetLine(machine.winget().string(), "yt-dlp.FFmpeg")});
    EXPECT_TRUE(installTools(app->tools(), app->setupMu, onWindows));
    ASSERT_EQ(machine.wingetCalls().size(), 1u);
    // The logged arguments begin "install", "--id", so the package name stands at index 2.
    EXPECT_EQ(machine.wingetCalls()[0][2], "yt-dlp.FFmpeg");
}

TEST(InstallTools, AFailingInstallStopsBeforeTheNextWithItsLastLine) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    ToolMachine machine;
    // The rule answers the yt-dlp call with exit status 1. Its output ends in a blank line, so the
    // message must come from the last line with text in it, as lastLine picks it.
    machine.addWinget({{{"match", "yt-dlp.yt-dlp"},
                        {"stdout",
                         "Found yt-dlp [yt-dlp.yt-dlp]\r\nInstalling...\r\nInstaller failed with exit code: "
                         "1603\r\n\r\n"},
                        {"exit", 1}}});
    auto app = NewApp();
    auto installed = installTools(app->tools(), app->setupMu, onWindows);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message(), "winget failed: Installer failed with exit code: 1603");
    // ffmpeg is missing as well, yet a single call was logged: the first failure ends the run.
    EXPECT_EQ(machine.wingetCalls().size(), 1u);
}

TEST(InstallTools, AHangingInstallIsKilledAtTheOneDeadline) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    ToolMachine machine;
    machine.addWinget({{{"delay", 600}}});
    auto app = NewApp();
    ::testing::internal::CaptureStderr();
    // The delay far exceeds the limit of 1s, so the first command is still running when time is
    // up. The limit covers the whole run rather than each command, which is why the error names
    // both tools although just one was started.
    auto installed = installTools(app->tools(), app->setupMu, {.platform = "windows", .timeout = 1s});
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message(), "installing yt-dlp and ffmpeg timed out after 1s");
    EXPECT_THAT(log, HasSubstr("--accept-package-agreements took 1s err=signal: killed\n"));
    EXPECT_EQ(machine.wingetCalls().size(), 1u);  // the second is never started
}

TEST(InstallTools, OtherPlatformsUseTheirOwnPackageManager) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    ToolMachine machine;
    // The command lines are only built here, never run, so brew merely has to be found on the
    // search path. The expected commands carry its full path.
    std::filesystem::create_symlink("/bin/true", machine.root() / "bin" / "brew");
    auto darwin = installCommands({"yt-dlp", "ffmpeg"}, "darwin");
    ASSERT_TRUE(darwin);
    std::string brew = (machine.root() / "bin" / "brew").string();
    EXPECT_EQ(*darwin,
              (std::vector<std::vector<std::string>>{{brew, "install", "yt-dlp"}, {brew, "install", "ffmpeg"}}));

    // Linux gets an error with advice in place of a command, since that install needs sudo.
    auto linux = installCommands({"ffmpeg"}, "linux");
    ASSERT_FALSE(linux);
    EXPECT_EQ(linux.error().message(),
              "Mervo can't install ffmpeg here. Install it with your package manager (sudo apt install ffmpeg), then "
              "try again");
}

TEST(ManualInstallCommand, NamesOnlyTheMissingToolsInTheMachinesPackageManager) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    using Tools = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* packageManager;  // put on the search path; none when empty
        Tools missing;
        std::string_view platform;
        const char* command;
    } cases[] = {
        {"no package manager found: Debian's", "", {"ffmpeg"}, "linux", "sudo apt install ffmpeg"},
        {"both missing, in order", "apt", {"yt-dlp", "ffmpeg"}, "linux", "sudo apt install yt-dlp ffmpeg"},
        {"Fedora's own ffmpeg package", "dnf", {"ffmpeg"}, "linux", "sudo dnf install ffmpeg-free"},
        {"Arch", "pacman", {"yt-dlp"}, "linux", "sudo pacman -S yt-dlp"},
        {"nothing missing", "apt", {}, "linux", ""},
        {"Windows installs them itself", "apt", {"ffmpeg"}, "windows", ""},
        {"macOS installs them itself", "", {"yt-dlp"}, "darwin", ""},
    };
    for (const Case& c : cases) {
        // A fresh machine for each row, so a package manager added for one row cannot be found in
        // the next.
        ToolMachine machine;
        // An empty name adds no program. On Linux the advice then falls back to apt, as the first
        // row expects.
        if (*c.packageManager) ToolMachine::addTool(machine.root() / "bin" / c.packageManager);
        EXPECT_EQ(manualInstallCommand(c.missing, c.platform), c.command) << c.name;
    }
}

TEST(ManualInstallCommand, FollowsWhatIsMissingNow) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    ToolMachine machine;
    ToolMachine::addTool(machine.root() / "bin" / "apt");
    ToolMachine::addTool(machine.links() / "yt-dlp");
    auto app = NewApp();
    // The app uses the platform it runs on. Where that is not Linux the command is empty, because
    // the missing tools are installed by Mervo itself there.
    EXPECT_EQ(app->ManualInstallCommand(), hostPlatformKey() == "linux" ? "sudo apt install ffmpeg" : "");
    ToolMachine::addTool(machine.links() / "ffmpeg");
    EXPECT_EQ(app->ManualInstallCommand(), "");
}

}  // namespace
}  // namespace mervo
