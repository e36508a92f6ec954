/*
 * Checks the command line at two levels. The first tests call parseCommandLine and
 * callArgumentsJson directly in the test process; the later ones start the built executable and
 * judge it by its exit status and printed text. Short runs go through runMervo, which waits for
 * the program to end, while the serve test forks its own child because it needs a process id to
 * interrupt. Tests that start the program on real work first point HOME at a temporary directory.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/command_line.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

TEST(CommandLine, ReadsTheSubcommands) {
    EXPECT_EQ(parseCommandLine({})->action, Invocation::Action::window);
    EXPECT_EQ(parseCommandLine({"--version"})->action, Invocation::Action::version);
    auto serve = parseCommandLine({"serve", "--port", "8123"});
    ASSERT_TRUE(serve);
    EXPECT_EQ(serve->port, 8123);
    auto call = parseCommandLine({"call", "TrimCache", "5"});
    ASSERT_TRUE(call);
    EXPECT_EQ(call->operation, "TrimCache");
    EXPECT_EQ(call->arguments, std::vector<std::string>{"5"});
    auto window = parseCommandLine({"--shell", "browser", "--automation"});
    ASSERT_TRUE(window);
    EXPECT_EQ(window->action, Invocation::Action::window);
    EXPECT_EQ(window->shell, ShellKind::browser);
    EXPECT_TRUE(window->automation);
    // An unnamed shell stays distinct from a chosen one: the parser gives nullopt and picks no
    // default itself.
    EXPECT_EQ(parseCommandLine({})->shell, std::nullopt);
    // Ports must be numbers that fit 16 bits, so 70000 fails just as "x" does. The last entry
    // shows that a window option may not come before a subcommand, although both words are
    // accepted alone.
    for (auto bad : std::vector<std::vector<std::string>>{{"serve", "--port", "x"},
                                                          {"serve", "--port", "70000"},
                                                          {"serve", "--fast"},
                                                          {"call"},
                                                          {"play"},
                                                          {"--shell"},
                                                          {"--shell", "qt"},
                                                          {"--automation", "serve"}}) {
        EXPECT_FALSE(parseCommandLine(bad)) << bad[0];
    }
}

TEST(CommandLine, CallArgumentsAreJsonOrElseText) {
    // An argument that parses as JSON goes in as that value, so 5 stays a number and "lofi" in its
    // own quotes loses them. The bare words lofi beats and the empty argument are not JSON and
    // become strings.
    EXPECT_EQ(callArgumentsJson({"\"lofi\"", "lofi beats", "5", "1.5", "{\"title\":\"x\"}", "null", ""}),
              R"(["lofi","lofi beats",5,1.5,{"title":"x"},null,""])");
}

// Runs the built executable and gives its exit status, output and errors.
struct MervoRun {
    int status;
    std::string output;
};

// The arguments are shell text, not a list, so a caller must quote words that belong together.
MervoRun runMervo(const std::string& arguments) {
    // Joining the error stream to the output lets one pipe carry both, so tests can compare error
    // messages through the same field.
    std::string command = std::string(MERVO_EXECUTABLE) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    int status = ::pclose(pipe);
    // pclose gives a wait status, from which the exit code still has to be taken.
    return {WEXITSTATUS(status), output};
}

TEST(CommandLine, CallRunsTheOperationTable) {
    testing::TempDir home;
    testing::ScopedEnv homeVariable("HOME", home.path().string());
    // The canned line holds tab-separated id, title, artist and seconds, and stands in for a real
    // search.
    testing::FakeYtDlp fake(nlohmann::json::array({{{"stdout", "aaaaaaaaaaa\tT\tA\t60\n"}}}));

    MervoRun found = runMervo("call Search 'lofi beats'");
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(nlohmann::json::parse(found.output)[0]["id"], "aaaaaaaaaaa");
    // The shell removed the quotes but kept the two words as one argument, which reaches the
    // tool's last argument behind the search prefix.
    EXPECT_EQ(fake.calls().back().back(), "ytsearch15:lofi beats");

    // 1.5 is valid JSON and so arrives as a number, which Search refuses where it wants text.
    MervoRun misuse = runMervo("call Search 1.5");
    EXPECT_EQ(misuse.status, 1);
    EXPECT_TRUE(misuse.output.starts_with("error parsing arguments: ")) << misuse.output;

    EXPECT_EQ(runMervo("--version").output, "mervo 0.1.0\n");
}

TEST(CommandLine, AWindowThatCannotOpenSaysSoInOneErrorLine) {
    testing::TempDir home;
    testing::ScopedEnv homeVariable("HOME", home.path().string());
    testing::ScopedEnv display("DISPLAY", ":4242");  // nothing listens there
    testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    testing::ScopedEnv browser("MERVO_BROWSER", (home.path() / "no-such-browser").string());
    for (const char* shell : {"gtk", "browser"}) {
        MervoRun run = runMervo(std::string("--shell ") + shell);
        // A window that fails to open still ends with status 0, so the printed line is the sign of
        // failure.
        EXPECT_EQ(run.status, 0) << shell;
        EXPECT_TRUE(run.output.starts_with("Error: can't ")) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_TRUE(run.output.ends_with("\n")) << run.output;
    }
}

TEST(CommandLine, ServePrintsItsAddressAndStopsOnInterrupt) {
    testing::TempDir home;
    testing::ScopedEnv homeVariable("HOME", home.path().string());
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    pid_t pid = ::fork();
    // If exec fails, _exit ends the child at once; returning would run the rest of the test suite
    // a second time in the copy.
    if (pid == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::execl(MERVO_EXECUTABLE, MERVO_EXECUTABLE, "serve", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    // The parent has closed its write end by now, so a child that dies early gives end of file
    // here and not an endless wait.
    FILE* lines = ::fdopen(output[0], "r");
    char line[512] = {};
    // Blocks until the server has printed its address, which keeps the interrupt below from
    // arriving during the start.
    ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
    std::string first = line;
    EXPECT_TRUE(first.starts_with("Mervo is running at http://127.0.0.1:")) << first;
    EXPECT_NE(first.find("/#token="), std::string::npos);

    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fclose(lines);
    // Tells a server that caught the signal and ended by itself from one that the signal killed.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace mervo
