#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_support.hpp"

namespace mervo {
namespace {

// Runs the built executable and gives its exit status, output and errors.
struct MervoRun {
    int status;
    std::string output;
};

MervoRun runMervo(const std::string& arguments) {
    std::string command = std::string(MERVO_EXECUTABLE) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    int status = ::pclose(pipe);
    return {WEXITSTATUS(status), output};
}

TEST(CommandLine, CallRunsTheOperationTable) {
    testing::TempDir home;
    testing::ScopedEnv homeVariable("HOME", home.path().string());
    testing::FakeYtDlp fake(nlohmann::json::array({{{"stdout", "aaaaaaaaaaa\tT\tA\t60\n"}}}));

    MervoRun found = runMervo("call Search 'lofi beats'");
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(nlohmann::json::parse(found.output)[0]["id"], "aaaaaaaaaaa");
    EXPECT_EQ(fake.calls().back().back(), "ytsearch15:lofi beats");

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
        EXPECT_EQ(run.status, 0) << shell;
        EXPECT_TRUE(run.output.starts_with("Error: can't ")) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_TRUE(run.output.ends_with("\n")) << run.output;
    }
}

// A `mervo serve` of the built executable, started with the test's
// environment; interrupted and awaited when the object goes.
class ServeRun {
public:
    ServeRun() {
        int output[2];
        if (::pipe(output) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::execl(MERVO_EXECUTABLE, MERVO_EXECUTABLE, "serve", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(output[1]);
        lines_ = ::fdopen(output[0], "r");
        char line[512] = {};
        if (std::fgets(line, sizeof line, lines_)) firstLine_ = line;
    }

    ~ServeRun() { stop(); }

    const std::string& firstLine() const { return firstLine_; }

    // The port in the printed address, 0 when there is none.
    int port() const {
        std::string prefix = "Mervo is running at http://127.0.0.1:";
        return firstLine_.starts_with(prefix) ? std::atoi(firstLine_.c_str() + prefix.size()) : 0;
    }

    // Interrupts the server and gives its exit status.
    int stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGINT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::fclose(lines_);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE* lines_ = nullptr;
    std::string firstLine_;
};

TEST(CommandLine, ServePrintsItsAddressAndStopsOnInterrupt) {
    testing::TempDir home;
    testing::ScopedEnv homeVariable("HOME", home.path().string());
    ServeRun serve;
    EXPECT_TRUE(serve.firstLine().starts_with("Mervo is running at http://127.0.0.1:")) << serve.firstLine();
    EXPECT_NE(serve.firstLine().find("/#token="), std::string::npos);
    EXPECT_EQ(serve.stop(), 0);
}

// The page's preferences belong to its origin, so a new start keeps the
// port of the last one while that port is free.
TEST(CommandLine, ServeKeepsThePortOfTheLastStartWhileItIsFree) {
    testing::TempDir home;
    testing::ScopedEnv homeVariable("HOME", home.path().string());
    int first = ServeRun().port();
    ASSERT_NE(first, 0);
    EXPECT_EQ(ServeRun().port(), first);

    // A second Mervo while the first still runs must not share its port
    // (the two would split the page's requests); it takes another one,
    // which the next start then reuses.
    ServeRun holder;
    ASSERT_EQ(holder.port(), first);
    int second = ServeRun().port();
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    holder.stop();
    EXPECT_EQ(ServeRun().port(), second);
}

}  // namespace
}  // namespace mervo
