#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.hpp"
#include "net/http_client.hpp"
#include "stream/fetch.hpp"
#include "support/stream_host.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::ScopedEnv;
using testing::StreamHost;
using testing::TempDir;

HttpClient testClient(std::chrono::milliseconds timeLimit = std::chrono::seconds(60)) {
    return HttpClient({.timeLimit = timeLimit, .extraCACertsFile = testing::testCertificates().authority.string()});
}

TEST(FetchStream, SendsTheHeadersWithItsOwnRange) {
    StreamHost host;
    std::string url = host.serve("a", {.status = 206, .body = "partial answer"});
    auto body = fetchStream(testClient(), url, {{"User-Agent", "Test Agent"}, {"range", "bytes=100-"}});
    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(*body, "partial answer");
    auto requests = host.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].count("Range") + requests[0].count("range"), 1u);
    auto range = requests[0].find("Range");
    ASSERT_NE(range, requests[0].end());
    EXPECT_EQ(range->second, "bytes=0-");
    EXPECT_EQ(requests[0].find("User-Agent")->second, "Test Agent");
}

TEST(FetchStream, RefusesStatusesFromThreeHundred) {
    StreamHost host;
    struct Case {
        int status;
        const char* message;
    };
    for (const Case& c : {Case{403, "YouTube returned 403 Forbidden"}, Case{404, "YouTube returned 404 Not Found"},
                          Case{304, "YouTube returned 304 Not Modified"}}) {
        std::string url = host.serve("s", {.status = c.status, .body = "no"});
        auto body = fetchStream(testClient(), url, {});
        ASSERT_FALSE(body) << c.status;
        EXPECT_EQ(body.error().message(), c.message);
    }
}

// A refusal's body can be as long as the host likes; reading it first would
// delay the message by as long as that takes, here forever.
TEST(FetchStream, ARefusalIsReportedWithoutReadingItsBody) {
    StreamHost host;
    std::string url = host.serve("endless", {.status = 403, .trickle = true});
    auto body = fetchStream(testClient(std::chrono::seconds(20)), url, {});
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().message(), "YouTube returned 403 Forbidden");
}

TEST(FetchStream, AcceptsTheLimitAndRefusesOneByteMore) {
    StreamHost host;
    auto atLimit = fetchStream(testClient(), host.serve("limit", {.zeroBytes = streamSizeLimit}), {});
    ASSERT_TRUE(atLimit) << atLimit.error().message();
    EXPECT_EQ(atLimit->size(), streamSizeLimit);
    atLimit = {};
    auto over = fetchStream(testClient(), host.serve("over", {.zeroBytes = streamSizeLimit + 1}), {});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "too long to stream; download it instead");
}

TEST(FetchStream, TimeLimitCoversTheWholeBody) {
    StreamHost host;
    std::string url = host.serve("slow", {.trickle = true});
    auto body = fetchStream(testClient(std::chrono::milliseconds(300)), url, {});
    ASSERT_FALSE(body);
    EXPECT_NE(body.error().message().find("timed out"), std::string::npos) << body.error().message();
}

TEST(HttpClient, RefusesAHostOutsideTheTrustedAuthorities) {
    StreamHost host;
    auto answer = HttpClient().get({.url = host.serve("a", {.body = "x"})});
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().message().find("Get \"https://127.0.0.1:"), std::string::npos) << answer.error().message();
}

class RemuxTest : public ::testing::Test {
protected:
    TempDir temp;
    ScopedEnv tempFolder{"TMPDIR", temp.path().string()};

    // No remux file left behind (the test run's own fixtures may live here).
    bool noRemuxFileLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
            std::string name = entry.path().filename().string();
            if (name.starts_with("mervo-") && name.ends_with(".m4a")) return false;
        }
        return true;
    }
};

// Input that is already there when ffmpeg starts.
std::function<Result<std::string_view>()> bytesReady(std::string_view bytes) {
    return [bytes] { return Result<std::string_view>(bytes); };
}

TEST_F(RemuxTest, PutsTheIndexBeforeTheAudioAndLeavesNoFile) {
    const std::string& fragmented = testing::fragmentedTone();
    auto fragmentedBoxes = testing::topLevelBoxes(fragmented);
    ASSERT_NE(std::find(fragmentedBoxes.begin(), fragmentedBoxes.end(), "moof"), fragmentedBoxes.end());

    auto remuxed = NewApp()->remux(bytesReady(fragmented));
    ASSERT_TRUE(remuxed) << remuxed.error().message();
    auto boxes = testing::topLevelBoxes(*remuxed);
    auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);
    EXPECT_EQ(std::find(boxes.begin(), boxes.end(), "moof"), boxes.end());
    EXPECT_TRUE(noRemuxFileLeft());
}

TEST_F(RemuxTest, FailuresNameFfmpegAndLeaveNoFile) {
    auto garbage = NewApp()->remux(bytesReady("not audio at all"));
    ASSERT_FALSE(garbage);
    EXPECT_TRUE(garbage.error().message().starts_with("ffmpeg: exit status ")) << garbage.error().message();

    ScopedEnv missing("FFMPEG_PATH", "mervo-missing-ffmpeg");
    auto absent = NewApp()->remux(bytesReady("x"));
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().message(),
              "ffmpeg: exec: \"mervo-missing-ffmpeg\": executable file not found in $PATH ");
    EXPECT_TRUE(noRemuxFileLeft());
}

TEST_F(RemuxTest, LoadServesTheFetchedBytesWhenFfmpegIsMissing) {
    StreamHost host;
    ScopedEnv authority("MERVO_EXTRA_CA_CERTS", testing::testCertificates().authority.string());
    ScopedEnv missing("FFMPEG_PATH", "mervo-missing-ffmpeg");
    auto app = NewApp();
    std::string url = host.serve("dash", {.body = "dash bytes"});
    app->resolve = [&](const std::string&) -> Result<streamSrc> { return streamSrc{url, {}}; };
    ::testing::internal::CaptureStderr();
    auto loaded = app->loadStream("abcdefghijk");
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(*loaded, "dash bytes");
    EXPECT_NE(log.find("stream abcdefghijk: remux failed, serving DASH as-is: ffmpeg: exec: "), std::string::npos)
        << log;
    EXPECT_TRUE(noRemuxFileLeft());
}

}  // namespace
}  // namespace mervo
