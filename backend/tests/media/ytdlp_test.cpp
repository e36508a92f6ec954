/*
 * Checks how yt-dlp is started, how its failures become one readable message, and how its search
 * output becomes songs. ytdlpError and parseSearchResults are tested on plain strings. The other
 * tests go through runYtdlp or App::Search with a scripted fake, which has to be set up before the
 * run and records the arguments it was given. Between them they cover a missing tool, a killed or
 * hung one, and output beyond the size that is held.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include <fmt/format.h>

#include "app/app.hpp"
#include "media/search.hpp"
#include "media/ytdlp.hpp"
#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::FakeYtDlp;

// The last line with text after "ERROR: " wins and loses that prefix. If there is none, the whole
// error text is used, trimmed but with its inner line breaks; a lower-case prefix does not count.
// Blank text falls back to the exit status and the hint about installing.
TEST(YtdlpError, PicksTheDecisiveLine) {
    struct Case {
        const char* errors;
        const char* message;
    };
    for (const Case& c : {
             Case{"WARNING: slow\nERROR: first\nERROR: [youtube] abc: Video unavailable\n",
                  "[youtube] abc: Video unavailable"},
             Case{"ERROR:\n", "ERROR:"},
             Case{"  something broke\nbadly  \n", "something broke\nbadly"},
             Case{"error: lower case\n", "error: lower case"},
             Case{"ERROR: \n", "ERROR:"},
             Case{" \n\t", "yt-dlp failed: exit status 1 (is yt-dlp installed?)"},
         }) {
        EXPECT_EQ(ytdlpError(c.errors, "exit status 1"), c.message) << c.errors;
    }
}

// The argument "a b" has to arrive in one piece, and error output of a successful run stays out of
// the result.
TEST(Ytdlp, PassesNoWarningsFirstAndReturnsOutputOnSuccess) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array({{{"stdout", "hello\n"}, {"stderr", "noise\n"}}}));
    auto app = NewApp();
    auto output = runYtdlp(app->ytDlp, {"--flat-playlist", "a b"});
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, "hello\n");
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{{"--no-warnings", "--flat-playlist", "a b"}}));
}

TEST(Ytdlp, FailureCarriesTheLastErrorLine) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array(
        {{{"stderr", "WARNING: x\nERROR: one\nERROR: Sign in to confirm your age\n"}, {"exit", 1}}}));
    auto output = runYtdlp(NewApp()->ytDlp, {"x"});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().message(), "Sign in to confirm your age");
}

// YT_DLP_PATH chooses the program to start, so a name that does not exist acts as a tool that is
// not installed.
TEST(Ytdlp, MissingToolIsNamed) {
    testing::ScopedEnv missing("YT_DLP_PATH", "mervo-missing-yt-dlp");
    auto output = runYtdlp(NewApp()->ytDlp, {"x"});
    ASSERT_FALSE(output);
    // The launcher names the search path the way the platform writes it: $PATH or %PATH%.
    EXPECT_TRUE(output.error().message().starts_with(
        "yt-dlp failed: exec: \"mervo-missing-yt-dlp\": executable file not found in "))
        << output.error().message();
    EXPECT_TRUE(output.error().message().ends_with(" (is yt-dlp installed?)")) << output.error().message();
}

// A run that started is installed, whatever ended it without a word.
TEST(Ytdlp, ARunKilledFromOutsideIsNotTakenForAMissingTool) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    // Signal 9 is SIGKILL, which a process can't catch, so no error text is left and the message
    // names the signal without the install hint.
    FakeYtDlp fake(nlohmann::json::array({{{"signal", 9}}}));
    auto output = runYtdlp(NewApp()->ytDlp, {"x"});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().message(), "yt-dlp failed: signal: killed");
}

// A result needs four tab-separated fields, an id of eleven characters and a length above zero.
// The length is tested before it is cut to whole seconds: 0.4 passes and is stored as 0, while 0
// and NA are dropped. NA is accepted as a title, and 1e2 is read as 100.
TEST(ParseSearchResults, KeepsOnlyPlayableResults) {
    std::string output =
        "\n"
        "aaaaaaaaaaa\tSong A\tChannel A\t213.9\n"
        "\n"
        "bbbbbbbbbbb\tNo length\tChannel\tNA\n"
        "ccccccccccc\tZero\tChannel\t0\n"
        "ddddddddddd\tShort\tChannel\t0.4\n"
        "eeeeeeeeee\tTen chars\tChannel\t100\n"
        "fffffffffffff\tTwelve\tChannel\t100\n"
        "ggggggggggg\tThree fields\t100\n"
        "hhhhhhhhhhh\tTab\tin title\tChannel\t100\n"
        "iiiiiiiiiii\tNA\tNA\t1e2\n";
    auto songs = parseSearchResults(output, "https://img.test");
    ASSERT_EQ(songs.size(), 3u);
    EXPECT_EQ(songs[0],
              (Song{"aaaaaaaaaaa", "Song A", "Channel A", 213, "https://img.test/vi/aaaaaaaaaaa/hqdefault.jpg"}));
    EXPECT_EQ(songs[1].id, "ddddddddddd");
    EXPECT_EQ(songs[1].duration, 0);
    EXPECT_EQ(songs[2].title, "NA");
    EXPECT_EQ(songs[2].duration, 100);
}

// The carriage return must not spoil the length, which is the last field. 1e30 is beyond 64 bits
// and is held at INT64_MAX, since converting it directly would be undefined behaviour; hex and
// infinity are not taken as lengths.
TEST(ParseSearchResults, ReadsWindowsLineEndsAndHugeLengths) {
    std::string output =
        "aaaaaaaaaaa\tCRLF\tChannel\t213.0\r\n"
        "bbbbbbbbbbb\tHuge\tChannel\t1e30\r\n"
        "ccccccccccc\tHex\tChannel\t0x10\r\n"
        "ddddddddddd\tInfinite\tChannel\tinf\r\n";
    auto songs = parseSearchResults(output, "https://img.test");
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0].duration, 213);
    EXPECT_EQ(songs[0].artist, "Channel");
    EXPECT_EQ(songs[1].duration, INT64_MAX);
}

// A window toolkit sets the process's locale from the environment; under a
// comma-decimal one "213.0" must still read as 213.
TEST(ParseSearchResults, ReadsPointDecimalsUnderACommaDecimalLocale) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPosixShell);
    testing::TempDir locales;
    std::string build = "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8").string() + " 2>/dev/null";
    if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
    // glibc looks for locales in LOCPATH, so the one just built is found without installing it.
    testing::ScopedEnv localePath("LOCPATH", locales.path().string());
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // A parser that follows the locale would stop at the point and leave ".9" unread.
    auto songs = parseSearchResults("aaaaaaaaaaa\tT\tA\t213.9\n", "https://img.test");
    // Put back before the next ASSERT, which could leave the test early and pass the German locale
    // on to later ones.
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0].duration, 213);
}

// Python speaks the console's code page unless told otherwise.
TEST(Ytdlp, RunsWithUtf8Output) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    // Removes an inherited value, so the utf-8 seen below must come from runYtdlp.
    testing::ScopedEnv unset("PYTHONIOENCODING", std::nullopt);
    FakeYtDlp fake(nlohmann::json::array({{{"print_env", "PYTHONIOENCODING"}}}));
    auto output = runYtdlp(NewApp()->ytDlp, {"x"});
    ASSERT_TRUE(output) << output.error().message();
    EXPECT_EQ(*output, "utf-8\n");
}

// The outer blanks go and the inner one stays. The printed fields are in the order
// parseSearchResults reads them: id, title, channel, length.
TEST(Search, TrimsTheQueryAndAsksForFifteen) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array({{{"stdout", "aaaaaaaaaaa\tT\tA\t60\n"}}}));
    testing::ScopedEnv thumbnails("MERVO_THUMBNAIL_BASE", "https://img.test");
    auto songs = NewApp()->Search("  lofi beats  ");
    ASSERT_TRUE(songs);
    ASSERT_EQ(songs->size(), 1u);
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{{"--no-warnings", "--flat-playlist", "--print",
                                                                    "%(id)s\t%(title)s\t%(channel)s\t%(duration)s",
                                                                    "ytsearch15:lofi beats"}}));
}

TEST(Search, AHungYtDlpIsStoppedWithAClearMessage) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array({{{"delay", 60}}}));
    auto app = NewApp();
    // Shortened so the test ends after about a second, while the fake would sleep for 60.
    app->lookupTimeLimit = std::chrono::seconds(1);
    auto songs = app->Search("x");
    ASSERT_FALSE(songs);
    EXPECT_EQ(songs.error().message(), "yt-dlp did not finish within 1s and was stopped");
}

// One byte over the limit is enough, and the run fails although the fake reports no error.
TEST(Ytdlp, OutputBeyondWhatIsHeldFailsTheRun) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    testing::TempDir dir;
    testing::writeFile(dir / "big", std::string(maxHeldOutput + 1, 'x'));
    FakeYtDlp fake(nlohmann::json::array({{{"stdout_file", (dir / "big").string()}}}));
    auto output = runYtdlp(NewApp()->ytDlp, {"x"});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().message(), "yt-dlp printed more than 32 MiB");
}

// Too much error output is reported as such, ahead of the exit status. The second run stays within
// the limit, but its roughly 19 kB are too long for a message and lose their beginning, as the
// reason usually comes last.
TEST(Ytdlp, AFloodOfErrorOutputFailsAsAFloodAndIsCutToItsEnd) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    testing::TempDir dir;
    testing::writeFile(dir / "flood", std::string(maxHeldOutput + 1, 'x'));
    std::string lines;
    for (int i = 0; i < 2000; ++i) lines += fmt::format("line {}\n", i);
    testing::writeFile(dir / "lines", lines + "the reason\n");
    FakeYtDlp flood(nlohmann::json::array({{{"stderr_file", (dir / "flood").string()}, {"exit", 1}}}));
    auto flooded = runYtdlp(NewApp()->ytDlp, {"x"});
    ASSERT_FALSE(flooded);
    EXPECT_EQ(flooded.error().message(), "yt-dlp printed more than 32 MiB");

    FakeYtDlp many(nlohmann::json::array({{{"stderr_file", (dir / "lines").string()}, {"exit", 1}}}));
    auto failed = runYtdlp(NewApp()->ytDlp, {"x"});
    ASSERT_FALSE(failed);
    const std::string& message = failed.error().message();
    // The 3 is the size in UTF-8 of the ellipsis that marks the cut. The next check also shows
    // that the cut falls at the start of a line.
    EXPECT_LE(message.size(), maxErrorText + 3);
    EXPECT_TRUE(message.starts_with("…line ")) << message.substr(0, 40);
    EXPECT_TRUE(message.ends_with("line 1999\nthe reason")) << message.substr(message.size() - 40);
}

// A query of blanks is a success with no songs, and the empty call list proves that no process was
// started.
TEST(Search, BlankQueryStartsNothing) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake;
    auto songs = NewApp()->Search(" \t ");
    ASSERT_TRUE(songs);
    EXPECT_TRUE(songs->empty());
    EXPECT_TRUE(fake.calls().empty());
}

}  // namespace
}  // namespace mervo
