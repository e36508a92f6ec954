/*
 * Runs the version check, the update and the restart against a local update server. The version
 * tests compare the returned VersionInfo and the text logged to stderr. The UpdateTest fixture
 * puts a small shell script in the executable's place and offers a signed second one; its tests
 * then change the server's answers, the executable's path or the rename step, and look at the
 * files left on disk. Environment variables lead the code under test to the temporary home and the
 * test's release key, so they must be set before that code reads them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>

#include "app/app.hpp"
#include "core/constants.hpp"
#include "platform/executable.hpp"
#include "platform/shell.hpp"
#include "update/self_update.hpp"
#include "update/signature.hpp"
#include "update/update_server.hpp"

namespace mervo {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::ScopedEnv;
using testing::SigningKey;
using testing::TempDir;
using testing::UpdateServer;
using Answer = UpdateServer::Answer;

// GoogleTest allows one open capture of stderr at a time, so calls to this must not be nested.
std::string captured(const std::function<void()>& action) {
    ::testing::internal::CaptureStderr();
    action();
    return ::testing::internal::GetCapturedStderr();
}

TEST(Version, ReadsTheManifestOrLogsWhyNot) {
    struct Case {
        const char* name;
        Answer answer;
        const char* latest;
        const char* log;  // "" when nothing is logged
    } cases[] = {
        {"newer version", {200, R"({"version":"0.2.0","notes":"faster"})"}, "0.2.0", ""},
        {"no version member", {200, R"({"notes":"none"})"}, "", ""},
        {"not found", {404, "no such platform"}, "", "update: unusable manifest response: 404 Not Found\n"},
        {"garbage", {200, "<html>oops</html>"}, "", "update: unusable manifest response: 200 OK\n"},
        {"not an object", {200, R"(["0.2.0"])"}, "", "update: unusable manifest response: 200 OK\n"},
        {"version not a text", {200, R"({"version":2})"}, "", "update: unusable manifest response: 200 OK\n"},
    };
    UpdateServer server;
    for (const Case& c : cases) {
        // One server serves the whole table; each case replaces the answer before the check runs.
        server.answer("/manifest", c.answer);
        VersionInfo info;
        std::string log = captured([&] { info = checkVersion("windows"); });
        // The current version is expected even when the manifest is unusable. The literal 0.1.0
        // has to follow the app's version when that changes.
        EXPECT_EQ(info, (VersionInfo{"0.1.0", c.latest})) << c.name;
        // Every text contains the empty one, so a case without a log line needs the exact
        // comparison to prove silence.
        if (*c.log) {
            EXPECT_THAT(log, HasSubstr(c.log)) << c.name;
        } else {
            EXPECT_EQ(log, "") << c.name;
        }
    }
    EXPECT_EQ(server.targets().front(), "/manifest?platform=windows&v=0.1.0");
}

TEST(Version, FollowsRedirects) {
    UpdateServer server;
    server.answer("/manifest", {.redirect = "/v2/manifest"});
    server.answer("/v2/manifest", {200, R"({"version":"0.3.0"})"});
    EXPECT_EQ(checkVersion().latest, "0.3.0");
    // Both the redirecting address and its target were asked for, so the version came from the
    // second answer.
    EXPECT_EQ(server.targets().size(), 2u);
}

TEST(Version, AnswersWithoutLatestWhenTheServerCantBeUsed) {
    struct Case {
        const char* name;
        std::function<void(UpdateServer&)> arrange;
        const char* log;
        // Enough for the cases that fail by themselves; the hanging one sets 500 ms so that the
        // test needn't wait the full five seconds.
        std::chrono::milliseconds limit = 5s;
    } cases[] = {
        {"unreachable",
         [](UpdateServer&) {
             ::setenv("MERVO_UPDATE_SERVER", "https://127.0.0.1:9", 1);  // discard port: nothing listens
         },
         "Couldn't connect to server"},
        {"no answer in time", [](UpdateServer& server) { server.answer("/manifest", {.hang = true}); }, "timed out",
         500ms},
        {"untrusted certificate",
         [](UpdateServer& server) {
             // The answer itself is good, so an empty latest version shows that the certificate
             // check stopped it and not the manifest.
             server.answer("/manifest", {200, R"({"version":"9.9.9"})"});
             ::unsetenv("MERVO_EXTRA_CA_CERTS");
         },
         "certificate"},
    };
    for (const Case& c : cases) {
        UpdateServer server;
        // Runs after the server is made and before the check, so the variables a case changes are
        // the ones in force during the request.
        c.arrange(server);
        VersionInfo info;
        std::string log = captured([&] { info = checkVersion("windows", c.limit); });
        EXPECT_EQ(info, (VersionInfo{"0.1.0", ""})) << c.name;
        EXPECT_THAT(log, HasSubstr("update: version check failed: Get \"https://")) << c.name;
        EXPECT_THAT(log, HasSubstr(c.log)) << c.name;
    }
}

TEST(Version, RefusesARedirectToPlainHttp) {
    UpdateServer server;
    // The target is the same host and port, so only the change of scheme from https to http sets
    // it apart from a redirect that is followed.
    server.answer("/manifest", {.redirect = "http://127.0.0.1:" + std::to_string(server.port()) + "/v2/manifest"});
    VersionInfo info;
    std::string log = captured([&] { info = checkVersion("windows"); });
    EXPECT_EQ(info.latest, "");
    EXPECT_THAT(log, HasSubstr("update: version check failed: Get \"https://"));
    // The one request is the first; nothing was sent on to the redirect's target.
    EXPECT_EQ(server.targets().size(), 1u);
}

TEST(Version, IsReachableThroughTheCommandLine) {
    UpdateServer server;
    server.answer("/manifest", {200, R"({"version":"0.2.0"})"});
    // The built program runs as a process of its own and finds the test server through the
    // environment it inherits.
    auto run = runCommand(Command{.program = MERVO_EXECUTABLE, .args = {"call", "Version"}});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->output, "{\"current\":\"0.1.0\",\"latest\":\"0.2.0\"}\n");
}

// A shell that only counts the requests to quit.
class QuitCountingShell : public Shell {
public:
    Result<std::optional<std::vector<std::string>>> pickFiles(const FileDialogOptions&) override {
        return fail("no dialogs here");
    }
    Status openURL(const std::string&) override { return {}; }
    void quit() override { ++quits; }
    // Atomic, so a quit that comes from another thread is counted properly as well.
    std::atomic<int> quits{0};
};

// A small program standing in for the executable: it writes its version
// into the file named by MERVO_TEST_STARTED when it starts.
std::string program(const std::string& version) {
    // The shell expands the variable only when the script runs, so the bytes depend on the version
    // alone and can be signed and compared as they are.
    return "#!/bin/sh\necho " + version + " > \"$MERVO_TEST_STARTED\"\n";
}

// An App whose executable is a copy of the small program, version 1, and an
// update server offering version 2, signed with the release key.
class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::writeFile(executable, program("v1"));
        std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
        app->executablePath = executable;
        server.answer("/downloads/linux/latest", {200, program("v2")});
        // The signature covers exactly the bytes offered above; a change to one answer needs the
        // same change to the other.
        server.answer("/downloads/linux/latest.sig", {200, key.sign(program("v2"))});
    }

    // A refused update must report an error, leave the version 1 bytes in place and leave no .new
    // file behind.
    void expectUntouched(const Status& update) {
        EXPECT_FALSE(update);
        EXPECT_EQ(testing::readFile(executable), program("v1"));
        EXPECT_FALSE(std::filesystem::exists(executable.string() + ".new"));
    }

    // The order of these members matters: HOME must point at the temporary folder before NewApp
    // runs, and the key must exist before its public half is put in the environment. Destruction
    // goes the other way, so the variables are restored before the folder is removed.
    TempDir home;
    ScopedEnv homeVariable{"HOME", home.path().string()};
    std::unique_ptr<App> app = NewApp();
    std::filesystem::path executable = home / "mervo";
    UpdateServer server;
    SigningKey key;
    ScopedEnv releaseKey{"MERVO_UPDATE_PUBLIC_KEY", key.publicKey()};
};

TEST_F(UpdateTest, SwapsInTheSignedVersionAndKeepsTheOldOneUntilTheNextStart) {
    ASSERT_TRUE(app->Update());
    EXPECT_EQ(testing::readFile(executable), program("v2"));
    EXPECT_TRUE(isExecutableFile(executable.string()));
    EXPECT_EQ(testing::readFile(executable.string() + ".old"), program("v1"));
    EXPECT_FALSE(std::filesystem::exists(executable.string() + ".new"));

    // The replaced file survives the update itself and goes only with this separate step.
    app->removeReplacedExe();
    EXPECT_FALSE(std::filesystem::exists(executable.string() + ".old"));
}

TEST_F(UpdateTest, RestartStartsTheNewVersionAndQuits) {
    // Set before Restart, because the new process gets its environment when it is started.
    ScopedEnv started("MERVO_TEST_STARTED", (home / "started").string());
    QuitCountingShell shell;
    // The App is given only a pointer, so the shell has to live until Restart is done with it.
    app->ctx.store(&shell);
    ASSERT_TRUE(app->Update());
    ASSERT_TRUE(app->Restart());
    // The new version runs as a separate process, so Restart can return before the file has been
    // written.
    ASSERT_TRUE(testing::waitForFile(home / "started"));
    EXPECT_EQ(testing::readFile(home / "started"), "v2\n");
    EXPECT_EQ(shell.quits, 1);
}

TEST_F(UpdateTest, RestartThatCantStartKeepsRunning) {
    QuitCountingShell shell;
    app->ctx.store(&shell);
    // Nothing exists at this path, so the start fails. The count of 0 below then shows that
    // quitting depends on a successful start.
    app->executablePath = home / "gone";
    auto restarted = app->Restart();
    ASSERT_FALSE(restarted);
    EXPECT_THAT(restarted.error().message(), HasSubstr("No such file or directory"));
    EXPECT_EQ(shell.quits, 0);
}

TEST_F(UpdateTest, RefusesADownloadThatIsMissingOrNotSigned) {
    // Makes signatures that are well formed but don't belong to the release key in the
    // environment.
    SigningKey otherKey;
    struct Case {
        const char* name;
        Answer executableAnswer;
        Answer signatureAnswer;
        const char* message;
    } cases[] = {
        {"no download",
         {404, "404 page not found\n"},
         {200, key.sign(program("v2"))},
         "download failed: 404 Not Found"},
        {"no signature",
         {200, program("v2")},
         {404, "404 page not found\n"},
         "update refused: can't get its signature: download failed: 404 Not Found"},
        {"signature of other bytes",
         {200, program("v2")},
         {200, key.sign(program("v3"))},
         "update refused: the signature doesn't match the release key"},
        {"signed by another key",
         {200, program("v2")},
         {200, otherKey.sign(program("v2"))},
         "update refused: the signature doesn't match the release key"},
        {"not a signature",
         {200, program("v2")},
         {200, "c2lnbmF0dXJl\n"},
         "update refused: the signature is malformed"},
    };
    // The cases can share one fixture because each must leave the executable as it was for the
    // next.
    for (const Case& c : cases) {
        server.answer("/downloads/linux/latest", c.executableAnswer);
        server.answer("/downloads/linux/latest.sig", c.signatureAnswer);
        auto update = app->Update();
        expectUntouched(update);
        // Reading the error of an update that succeeded would be undefined; expectUntouched has
        // already recorded that failure.
        if (!update) {
            EXPECT_EQ(update.error().message(), c.message) << c.name;
        }
    }
}

TEST_F(UpdateTest, PutsTheExecutableBackWhenTheNewOneCantMoveIn) {
    // Builds options whose rename refuses moves from one chosen path and carries out the others
    // for real, so a single step of the swap can be made to fail.
    auto failing = [this](const std::filesystem::path& failFrom) {
        return UpdateOptions{
            .rename = [this, failFrom](const std::filesystem::path& from, const std::filesystem::path& to) {
                if (from == failFrom) return std::make_error_code(std::errc::permission_denied);
                std::error_code error;
                std::filesystem::rename(from, to, error);
                return error;
            }};
    };
    std::string path = executable.string();

    // Moving the executable aside is let through and moving the .new file in is refused. The
    // version 1 bytes are back at the path only if the first move is undone.
    auto intoPlace = updateWindows(app->executablePath, failing(path + ".new"));
    expectUntouched(intoPlace);
    EXPECT_EQ(intoPlace.error().message(), "rename " + path + ".new " + path + ": Permission denied");

    // Here the first move is the one refused, so there is nothing to put back, but the downloaded
    // .new file still has to go.
    auto aside = updateWindows(app->executablePath, failing(path));
    expectUntouched(aside);
    EXPECT_EQ(aside.error().message(),
              "can't replace " + path + ": rename " + path + " " + path + ".old: Permission denied");
    // The message wraps a lower error: the cause holds just the rename's part, without the words
    // put in front of it.
    ASSERT_NE(aside.error().cause(), nullptr);
    EXPECT_EQ(aside.error().cause()->message(), "rename " + path + " " + path + ".old: Permission denied");
}

TEST(NewApp, TakesTheExecutablesPathOnce) {
    TempDir home;
    ScopedEnv homeVariable("HOME", home.path().string());
    // On Linux this link names the running program, which here is the test binary itself.
    EXPECT_EQ(NewApp()->executablePath, std::filesystem::read_symlink("/proc/self/exe"));
}

}  // namespace
}  // namespace mervo
