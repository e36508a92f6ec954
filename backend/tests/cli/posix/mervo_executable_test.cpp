#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <httplib.h>

#include "core/text.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

// Runs the built executable and gives its exit status, output and errors.
struct MervoRun {
    int status;
    std::string output;
};

// `before` is shell text run first, in the same shell.
MervoRun runMervo(const std::string& arguments, const std::string& before = "") {
    std::string command = before + std::string(MERVO_EXECUTABLE) + " " + arguments + " 2>&1";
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

// Tool output, file contents, file names and arguments need not be UTF-8;
// the JSON of every answer must be, and no such text may fail a call.
TEST(CommandLine, TextThatIsNotUtf8NeverFailsACall) {
    testing::TempDir home;
    testing::ScopedEnv homeVariable("HOME", home.path().string());
    const std::string replaced = "\uFFFD";
    testing::writeFile(home / "latin1-search", "aaaaaaaaaaa\tCaf\xe9\tA\t60\n");
    testing::FakeYtDlp fake(nlohmann::json::array({{{"stdout_file", (home / "latin1-search").string()}}}));

    MervoRun search = runMervo("call Search \"$(printf 'caf\\351')\"");
    ASSERT_EQ(search.status, 0) << search.output;
    EXPECT_EQ(nlohmann::json::parse(search.output)[0]["title"], "Caf" + replaced);
    EXPECT_EQ(fake.calls().back().back(), "ytsearch15:caf" + replaced);

    std::filesystem::create_directories(home / "Mervo" / "audio");
    testing::writeFile(home / "Mervo" / "audio" / "caf\xe9.m4a", "");
    MervoRun downloaded = runMervo("call Downloaded");
    ASSERT_EQ(downloaded.status, 0) << downloaded.output;
    EXPECT_EQ(nlohmann::json::parse(downloaded.output), nlohmann::json::array({"caf" + replaced}));

    testing::writeFile(home / "Mervo" / "library.json", "{\"playlists\":[{\"name\":\"Caf\xe9\"}]}");
    MervoRun library = runMervo("call LoadLibrary");
    ASSERT_EQ(library.status, 0) << library.output;
    EXPECT_EQ(nlohmann::json::parse(library.output), "{\"playlists\":[{\"name\":\"Caf" + replaced + "\"}]}");

    // A spreadsheet's "CSV" on Western Windows is Windows-1252.
    testing::writeFile(home / "Mix.csv",
                       "Track Name,Artist Name(s)\nCaf\xe9 \x93Live\x94,Ren\xe9"
                       "e\n");
    MervoRun playlist = runMervo("call ReadPlaylist " + (home / "Mix.csv").string());
    ASSERT_EQ(playlist.status, 0) << playlist.output;
    EXPECT_EQ(nlohmann::json::parse(playlist.output)["tracks"][0]["title"], "Caf\u00e9 \u201cLive\u201d");
    EXPECT_EQ(nlohmann::json::parse(playlist.output)["tracks"][0]["artist"], "Ren\u00e9e");
}

// Memory follows the tracks read, not the lines: a file of blank lines once
// reserved a track for each (gigabytes for tens of megabytes). The file is
// just under the size a playlist export may have.
TEST(CommandLine, APlaylistOfBlankLinesCostsNoMemoryPerLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    testing::TempDir home;
    testing::ScopedEnv homeVariable("HOME", home.path().string());
    testing::writeFile(home / "Blank.csv", "Track Name,Artist Name(s)\n" + std::string(19 << 20, '\n'));
    MervoRun limited = runMervo("call ReadPlaylist " + (home / "Blank.csv").string(), "ulimit -v 2000000;");
    ASSERT_EQ(limited.status, 0) << limited.output;
    EXPECT_EQ(nlohmann::json::parse(limited.output)["tracks"], nlohmann::json::array());
}

TEST(CommandLine, ATextArgumentWithANulIsRefused) {
    testing::TempDir home;
    testing::ScopedEnv homeVariable("HOME", home.path().string());
    testing::writeFile(home / "a", "Track Name,Artist Name(s)\n");
    MervoRun run = runMervo("call ReadPlaylist '\"" + (home / "a").string() + "\\u0000.csv\"'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "error parsing arguments: argument 1: text contains a NUL character\n");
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

    std::string token() const {
        size_t at = firstLine_.find("#token=");
        return at == std::string::npos ? "" : std::string(trimSpace(firstLine_.substr(at + 7)));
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

// A child holding the page's connection would keep it open after we answer,
// and after a restart the new process would hold the old one.
TEST(CommandLine, ToolsStartedForARequestHoldNoSocketOfTheServer) {
    testing::TempDir home;
    testing::ScopedEnv homeVariable("HOME", home.path().string());
    testing::FakeYtDlp fake(nlohmann::json::array({{{"print_sockets", "aaaaaaaaaaa"}}}));
    ServeRun serve;
    ASSERT_NE(serve.port(), 0) << serve.firstLine();
    httplib::Client client("127.0.0.1", serve.port());
    client.set_read_timeout(60);
    auto answer = client.Post("/rpc/Search", {{"X-Mervo-Token", serve.token()}}, R"(["x"])", "application/json");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(nlohmann::json::parse(answer->body)[0]["title"], "sockets 0");
}

}  // namespace
}  // namespace mervo
