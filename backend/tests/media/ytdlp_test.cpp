#include <gtest/gtest.h>

#include "core/app.hpp"
#include "media/search.hpp"
#include "media/ytdlp.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::FakeYtDlp;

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

TEST(Ytdlp, PassesNoWarningsFirstAndReturnsOutputOnSuccess) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array({{{"stdout", "hello\n"}, {"stderr", "noise\n"}}}));
    auto app = NewApp();
    auto output = app->ytdlp({"--flat-playlist", "a b"});
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, "hello\n");
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{{"--no-warnings", "--flat-playlist", "a b"}}));
}

TEST(Ytdlp, FailureCarriesTheLastErrorLine) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array(
        {{{"stderr", "WARNING: x\nERROR: one\nERROR: Sign in to confirm your age\n"}, {"exit", 1}}}));
    auto output = NewApp()->ytdlp({"x"});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().message(), "Sign in to confirm your age");
}

TEST(Ytdlp, MissingToolIsNamed) {
    testing::ScopedEnv missing("YT_DLP_PATH", "mervo-missing-yt-dlp");
    auto output = NewApp()->ytdlp({"x"});
    ASSERT_FALSE(output);
    // The launcher names the search path the way the platform writes it: $PATH or %PATH%.
    EXPECT_TRUE(output.error().message().starts_with(
        "yt-dlp failed: exec: \"mervo-missing-yt-dlp\": executable file not found in "))
        << output.error().message();
    EXPECT_TRUE(output.error().message().ends_with(" (is yt-dlp installed?)")) << output.error().message();
}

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
    EXPECT_EQ(songs[0], (Song{"aaaaaaaaaaa", "Song A", "Channel A", 213, "https://img.test/vi/aaaaaaaaaaa/hqdefault.jpg"}));
    EXPECT_EQ(songs[1].id, "ddddddddddd");
    EXPECT_EQ(songs[1].duration, 0);
    EXPECT_EQ(songs[2].title, "NA");
    EXPECT_EQ(songs[2].duration, 100);
}

TEST(Search, TrimsTheQueryAndAsksForFifteen) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array({{{"stdout", "aaaaaaaaaaa\tT\tA\t60\n"}}}));
    testing::ScopedEnv thumbnails("MERVO_THUMBNAIL_BASE", "https://img.test");
    auto songs = NewApp()->Search("  lofi beats  ");
    ASSERT_TRUE(songs);
    ASSERT_EQ(songs->size(), 1u);
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{
                                {"--no-warnings", "--flat-playlist", "--print",
                                 "%(id)s\t%(title)s\t%(channel)s\t%(duration)s", "ytsearch15:lofi beats"}}));
}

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
