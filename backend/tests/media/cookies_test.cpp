/*
 * Checks how the default browser is turned into a cookie source for yt-dlp, and what happens when
 * those cookies can't be used. The first tests take the steps singly: browser name from the
 * system's answer, profile from profiles.ini, folder of a Firefox fork. cookiesFromBrowser then
 * joins them, with a fake query tool and a temporary home folder. The last group runs a scripted
 * yt-dlp and compares the recorded calls, since the plain second run and the time limit shared by
 * both runs show up there and in the elapsed time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/app.hpp"
#include "media/cookies.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::FakeDefaultBrowser;
using testing::FakeYtDlp;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

// Registry query output up to the value, so a case just appends its ProgId. browserName gets the
// whole text, key path included; the IE.HTTPS case shows that nothing in the path is itself taken
// for a browser.
constexpr const char* userChoiceKey =
    "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoice\r\n"
    "    ProgId    REG_SZ    ";

TEST(BrowserName, FirstFragmentInTableOrderWins) {
    struct Case {
        std::string id;
        const char* name;
    };
    for (const Case& c : {
             Case{std::string(userChoiceKey) + "ChromiumHTM.ABC123\r\n", "chromium"},
             Case{std::string(userChoiceKey) + "ChromeHTML\r\n", "chrome"},
             Case{std::string(userChoiceKey) + "FirefoxURL-308046B0AF4A39CB\r\n", "firefox"},
             Case{std::string(userChoiceKey) + "MSEdgeHTM\r\n", "edge"},
             Case{std::string(userChoiceKey) + "BraveHTML\r\n", "brave"},
             Case{std::string(userChoiceKey) + "FloorpHTML-1234\r\n", "floorp"},
             Case{"firefox.desktop\n", "firefox"},
             Case{"org.chromium.Chromium.desktop\n", "chromium"},
             Case{"librewolf.desktop\n", "librewolf"},
             Case{"zen.desktop\n", "zen"},
             Case{std::string(userChoiceKey) + "IE.HTTPS\r\n", ""},
             Case{"", ""},
         }) {
        EXPECT_EQ(browserName(c.id), c.name) << c.id;
    }
}

// The two sections disagree on purpose: the install section names abc.default-release and the
// profile marked Default=1 is xyz.default. The install section must win, here with CRLF line ends.
constexpr const char* installFirst =
    "[Install4F96D1932A9F858E]\r\nDefault=Profiles/abc.default-release\r\nLocked=1\r\n\r\n"
    "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/xyz.default\r\nDefault=1\r\n";
// The same conflict with the install section at the end, so a parser that stopped at the first
// Path would give the wrong profile.
constexpr const char* installLast =
    "[Profile1]\nName=other\nPath=Profiles/other\n\n[Profile0]\nPath=Profiles/xyz.default\nDefault=1\n\n"
    "[General]\nVersion=2\n\n[InstallABCDEF]\nDefault=Profiles/abc.default-release\n";
// With no install section the first Path counts, even though the second profile carries Default=1.
constexpr const char* profilesOnly =
    "[General]\nStartWithLastProfile=1\n\n[Profile0]\nPath=Profiles/first\n\n[Profile1]\nPath=Profiles/"
    "second\nDefault=1\n";
// Section names are case-sensitive: this Default must be ignored and the first Path used.
constexpr const char* lowerCaseInstall = "[installABC]\nDefault=Profiles/nope\n[Profile0]\nPath=Profiles/first\n";
// The blanks around the Default line must be trimmed, or they would end up in the path.
constexpr const char* installWithSuffix = "[Profile0]\nPath=Profiles/first\n[InstallX]\n  Default=Profiles/yes  \n";

TEST(ParseProfilesIni, InstallDefaultElseFirstPath) {
    const char* roaming = "C:\\Users\\ann\\AppData\\Roaming\\Floorp";
    struct Case {
        const char* name;
        const char* text;
        const char* profile;
    };
    for (const Case& c : {
             Case{"install section first", installFirst, "Profiles\\abc.default-release"},
             Case{"install section last", installLast, "Profiles\\abc.default-release"},
             Case{"only profiles, later Default=1 ignored", profilesOnly, "Profiles\\first"},
             Case{"lower-case install is a profile section", lowerCaseInstall, "Profiles\\first"},
             Case{"install followed by more letters", installWithSuffix, "Profiles\\yes"},
             Case{"nothing usable", "[General]\nVersion=2\n", ""},
         }) {
        // An empty profile expects an empty result, not the bare folder with a separator after it.
        std::string expected = *c.profile ? std::string(roaming) + "\\" + c.profile : "";
        EXPECT_EQ(parseProfilesIni(c.text, roaming, PathStyle::windows), expected) << c.name;
    }
    EXPECT_EQ(parseProfilesIni(installFirst, "/home/ann/.floorp", PathStyle::posix),
              "/home/ann/.floorp/Profiles/abc.default-release");
}

// Windows keeps the name as given; elsewhere it is put in lower case behind a dot, so Waterfox
// gives .waterfox. An empty base folder gives an empty result, as a path built on it would point
// somewhere unrelated.
TEST(ForkProfilesFolder, WhereEachPlatformKeepsTheProfiles) {
    EXPECT_EQ(forkProfilesFolder("Floorp", "C:\\Users\\ann\\AppData\\Roaming", PathStyle::windows),
              "C:\\Users\\ann\\AppData\\Roaming\\Floorp");
    EXPECT_EQ(forkProfilesFolder("Waterfox", "/home/ann", PathStyle::posix), "/home/ann/.waterfox");
    EXPECT_EQ(forkProfilesFolder("zen", "", PathStyle::windows), "");
    EXPECT_EQ(forkProfilesFolder("zen", "", PathStyle::posix), "");
}

// A fork is passed as firefox plus a colon and the profile path. For floorp that path comes from
// installLast, found in .floorp under the temporary home; zen has no such file there and yields no
// source.
TEST(CookiesFromBrowser, NamesTheDefaultBrowserOrAForkProfile) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    TempDir home;
    ScopedEnv homeFolder(testing::homeVariable, home.path().string());
    std::filesystem::create_directories(home / ".floorp");
    writeFile(home / ".floorp" / "profiles.ini", installLast);
    struct Case {
        const char* id;
        std::string source;
    };
    for (const Case& c : {
             Case{"chromium.desktop\n", "chromium"},
             Case{"firefox.desktop\n", "firefox"},
             Case{"floorp.desktop\n", "firefox:" + (home / ".floorp" / "Profiles" / "abc.default-release").string()},
             Case{"zen.desktop\n", ""},  // no profiles.ini: no cookies at all
             Case{"", ""},
         }) {
        FakeDefaultBrowser query(c.id);
        EXPECT_EQ(cookiesFromBrowser(), c.source) << c.id;
    }
}

// With PATH pointing nowhere the query tool can't start, which counts as an unknown browser and
// not as an error.
TEST(CookiesFromBrowser, MissingQueryToolGivesNoCookies) {
    ScopedEnv path("PATH", "/nonexistent");
    EXPECT_EQ(defaultBrowserID(), "");
    EXPECT_EQ(cookiesFromBrowser(), "");
}

// The first scripted answer is for runs with the cookie option, the second for the others. The
// recorded calls show that the retry drops the option and its value and keeps the caller's
// arguments in order.
TEST(YtdlpWithCookies, FailedCookieRunFallsBackToAPlainRun) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    FakeDefaultBrowser query("brave-browser.desktop\n");
    FakeYtDlp fake(nlohmann::json::array({
        {{"match", "--cookies-from-browser"},
         {"stderr", "ERROR: could not find brave cookies database\n"},
         {"exit", 1}},
        {{"stdout", "plain\n"}},
    }));
    // The temporary App lives until the end of the full expression, so ytDlp stays valid for the
    // whole run.
    auto output = runYtdlpWithCookies(NewApp()->ytDlp, {"-f", "x"});
    ASSERT_TRUE(output) << output.error().message();
    EXPECT_EQ(*output, "plain\n");
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{
                                {"--no-warnings", "--cookies-from-browser", "brave", "-f", "x"},
                                {"--no-warnings", "-f", "x"},
                            }));
}

// The plain run's error is the one about the video itself, so it replaces the cookie error.
TEST(YtdlpWithCookies, BothRunsFailingReportThePlainRun) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    FakeDefaultBrowser query("firefox.desktop\n");
    FakeYtDlp fake(nlohmann::json::array({
        {{"match", "--cookies-from-browser"}, {"stderr", "ERROR: cookie trouble\n"}, {"exit", 1}},
        {{"stderr", "ERROR: Video unavailable\n"}, {"exit", 1}},
    }));
    auto output = runYtdlpWithCookies(NewApp()->ytDlp, {"x"});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().message(), "Video unavailable");
}

TEST(YtdlpWithCookies, ARunStoppedByTheLimitIsNotTriedAgain) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    FakeDefaultBrowser query("firefox.desktop\n");
    FakeYtDlp fake(nlohmann::json::array({{{"delay", 60}}}));
    auto started = std::chrono::steady_clock::now();
    auto output = runYtdlpWithCookies(NewApp()->ytDlp, {"x"}, {.total = std::chrono::seconds(1)});
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().message(), "yt-dlp did not finish within 1s and was stopped");
    EXPECT_EQ(fake.calls().size(), 1u);
    // A second run with its own limit of 1s would bring the total to about 2s, so 1.9s tells the
    // two apart.
    EXPECT_LT(took, std::chrono::milliseconds(1900));
}

// The cookie run uses about 1s of the 3s, which leaves the plain run 2s. Given a fresh 3s it would
// end after about 4s, beyond the 3.9s allowed here.
TEST(YtdlpWithCookies, ThePlainRunHasOnlyWhatIsLeftOfTheLimit) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    FakeDefaultBrowser query("firefox.desktop\n");
    FakeYtDlp fake(nlohmann::json::array({
        {{"match", "--cookies-from-browser"}, {"delay", 1}, {"stderr", "ERROR: cookie trouble\n"}, {"exit", 1}},
        {{"delay", 60}},
    }));
    auto started = std::chrono::steady_clock::now();
    auto output = runYtdlpWithCookies(NewApp()->ytDlp, {"x"}, {.total = std::chrono::seconds(3)});
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(output);
    EXPECT_EQ(fake.calls().size(), 2u);
    EXPECT_LT(took, std::chrono::milliseconds(3900));
}

// An empty browser id gives no source, so there is no cookie run to fall back from.
TEST(YtdlpWithCookies, NoSourceRunsOnceWithoutTheOption) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    FakeDefaultBrowser query("");
    FakeYtDlp fake(nlohmann::json::array({{{"stdout", "ok"}}}));
    auto output = runYtdlpWithCookies(NewApp()->ytDlp, {"x"});
    ASSERT_TRUE(output);
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{{"--no-warnings", "x"}}));
}

}  // namespace
}  // namespace mervo
