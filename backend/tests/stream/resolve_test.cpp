/*
 * Covers the way from yt-dlp's printed output to a stream address with its request headers. The
 * first test gives parseStreamSrc text directly; the others call the app's resolve with a fake
 * yt-dlp that plays back scripted output and records its arguments. In those, the environment and
 * the fakes are set up before NewApp(), because the app takes yt-dlp's path when it is made.
 */
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "stream/resolve.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::FakeYtDlp;
using testing::ScopedEnv;

TEST(ParseStreamSrc, FirstLineDecidesHeadersAreOptional) {
    using Headers = std::map<std::string, std::string>;
    // The query holds an ampersand and a percent escape, so decoding or re-encoding the address
    // would show.
    const std::string address = "https://media.test/videoplayback?id=1&mime=audio%2Fmp4";
    struct Case {
        const char* name;
        std::string output;
        std::string url;  // "" when the output is refused
        Headers headers;
    };
    // Only the address can make parsing fail: headers that are cut off or hold a number leave an
    // empty map beside a good address. The scheme is matched without regard to case but returned
    // as written, and plain http is refused.
    for (const Case& c : {
             Case{"address and headers", address + "\n{\"User-Agent\": \"UA\", \"Accept\": \"*/*\"}\n", address,
                  Headers{{"User-Agent", "UA"}, {"Accept", "*/*"}}},
             Case{"address only", address + "\n", address, {}},
             Case{"leading blank lines and spaces", "\n\n   " + address + "\n{}\n", address, {}},
             Case{"unicode spaces around", "\u00a0\u2003" + address + "\u3000\n", address, {}},
             Case{"Windows line ends", address + "\r\n{\"A\": \"b\"}\r\n", address, Headers{{"A", "b"}}},
             Case{"scheme in capitals", "HTTPS://media.test/a\n{}", "HTTPS://media.test/a", {}},
             Case{"headers cut off", address + "\n{\"User-Agent\": \"U", address, {}},
             Case{"headers not all text", address + "\n{\"A\": 1}", address, {}},
             Case{"plain http", "http://media.test/a\n{}", "", {}},
             Case{"not an address", "NA\n{}", "", {}},
             Case{"empty", " \n ", "", {}},
         }) {
        auto parsed = parseStreamSrc(c.output);
        // Every refused output gives the same message, whether it was blank, not an address or not
        // https.
        if (c.url.empty()) {
            ASSERT_FALSE(parsed) << c.name;
            EXPECT_EQ(parsed.error().message(), "yt-dlp returned no stream URL") << c.name;
            continue;
        }
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->url, c.url) << c.name;
        EXPECT_EQ(parsed->headers, c.headers) << c.name;
    }
}

TEST(ResolveStream, AsksForTheBestM4aThroughTheRecordsResolver) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    ScopedEnv watch("MERVO_WATCH_BASE", "https://watch.test");
    testing::FakeDefaultBrowser noBrowser;
    FakeYtDlp fake(nlohmann::json::array({{{"stdout", "https://media.test/a\n{\"Referer\": \"r\"}\n"}}}));
    auto app = NewApp();
    auto source = app->resolve("abcdefghijk");
    ASSERT_TRUE(source) << source.error().message();
    EXPECT_EQ(*source, (streamSrc{"https://media.test/a", {{"Referer", "r"}}}));
    // Exactly one run is expected. The two --print options produce the two lines the parser reads,
    // the address and then the headers as JSON, and the last argument is the overridden watch base
    // with the id added.
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{
                                {"--no-warnings", "-f", "bestaudio[ext=m4a]", "--socket-timeout", "15", "--print",
                                 "%(url)s", "--print", "%(http_headers)j", "https://watch.test/watch?v=abcdefghijk"},
                            }));
}

TEST(ResolveStream, RunnerErrorPassesUnchanged) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    testing::FakeDefaultBrowser noBrowser;
    // The message expected below lacks the "ERROR: " prefix and the line end, while the rest of
    // yt-dlp's line survives word for word.
    FakeYtDlp fake(nlohmann::json::array({{{"stderr", "ERROR: [youtube] abcdefghijk: Private video\n"}, {"exit", 1}}}));
    auto source = NewApp()->resolve("abcdefghijk");
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error().message(), "[youtube] abcdefghijk: Private video");
}

}  // namespace
}  // namespace mervo
