/*
 * Checks how a stream is fetched from a given offset and how its bytes are placed. A local HTTPS
 * host serves scripted answers, and fetchFrom collects the pieces that fetchStreamFrom hands to
 * its sink, along with the outcome. Two helpers are checked without a network: placeAnswer works
 * out from the status and headers where an answer's bytes belong, and ArrivedRanges keeps track of
 * which parts have come in.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include "net/http_client.hpp"
#include "stream/arrived_ranges.hpp"
#include "stream/fetch.hpp"
#include "support/stream_host.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::StreamHost;

// The local host's certificate comes from a test authority, so that authority has to be added for
// a connection to succeed. The stall limit is the longest silence allowed, not a limit on the
// whole fetch.
HttpClient testClient(std::chrono::milliseconds stallLimit = std::chrono::seconds(20)) {
    return HttpClient({.stallLimit = stallLimit, .extraCACertsFile = testing::testCertificates().authority.string()});
}

// What a fetch handed on: its pieces joined, where they started, and the
// stream's length as the host told it.
struct Fetched {
    std::string bytes;
    std::uint64_t firstOffset = 0;
    std::optional<std::uint64_t> streamLength;
    Status outcome;
};

// The default for stopAfter is never reached, so the stream is then read to its end.
Fetched fetchFrom(const HttpClient& client, const streamSrc& source, std::uint64_t offset,
                  std::size_t stopAfter = SIZE_MAX) {
    Fetched fetched;
    bool first = true;
    fetched.outcome = fetchStreamFrom(client, source, offset, [&](const StreamPiece& piece) -> Result<bool> {
        // Later pieces have higher offsets, so only the first one tells where the fetch began.
        if (first) fetched.firstOffset = piece.offset, first = false;
        fetched.bytes.append(piece.bytes);
        fetched.streamLength = piece.streamLength;
        // True asks for more. The check comes after the piece is added, so the result can be
        // longer than stopAfter, by up to one piece.
        return fetched.bytes.size() < stopAfter;
    });
    return fetched;
}

TEST(FetchStream, SendsTheHeadersWithItsOwnRange) {
    StreamHost host;
    std::string url = host.serve("a", {.body = "0123456789"});
    // The caller's own range, in lower case, must give way to the one made from the offset.
    // Starting at 4, the ten-byte body yields its last six bytes, while the stream length stays
    // 10, the whole.
    auto fetched = fetchFrom(testClient(), {url, {{"User-Agent", "Test Agent"}, {"range", "bytes=100-"}}}, 4);
    ASSERT_TRUE(fetched.outcome) << fetched.outcome.error().message();
    EXPECT_EQ(fetched.bytes, "456789");
    EXPECT_EQ(fetched.firstOffset, 4u);
    EXPECT_EQ(fetched.streamLength, 10u);
    auto requests = host.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Counts both spellings, so a leftover "range" beside the new header would show up.
    EXPECT_EQ(requests[0].count("Range") + requests[0].count("range"), 1u);
    EXPECT_EQ(requests[0].find("Range")->second, "bytes=4-");
    EXPECT_EQ(requests[0].find("User-Agent")->second, "Test Agent");
}

TEST(FetchStream, ASinkThatHasEnoughEndsTheFetch) {
    StreamHost host;
    std::string url = host.serve("zeros", {.zeroBytes = 50 << 20});
    // The sink has enough after its first piece of a 50 MiB stream. Ending early counts as
    // success, and the total length is known all the same.
    auto fetched = fetchFrom(testClient(), {url, {}}, 0, 1);
    ASSERT_TRUE(fetched.outcome) << fetched.outcome.error().message();
    EXPECT_LT(fetched.bytes.size(), 1u << 20);
    EXPECT_EQ(fetched.streamLength, 50u << 20);
}

TEST(FetchStream, RefusesStatusesFromThreeHundredWithoutReadingTheBody) {
    StreamHost host;
    struct Case {
        StreamHost::Answer answer;
        const char* message;
    };
    for (const Case& c : {Case{{.status = 403, .body = "no"}, "YouTube returned 403 Forbidden"},
                          Case{{.status = 404, .body = "no"}, "YouTube returned 404 Not Found"},
                          // A refusal's body can be endless: it is never read.
                          Case{{.status = 403, .trickle = true}, "YouTube returned 403 Forbidden"}}) {
        auto fetched = fetchFrom(testClient(), {host.serve("s", c.answer), {}}, 0);
        ASSERT_FALSE(fetched.outcome) << c.message;
        EXPECT_EQ(fetched.outcome.error().message(), c.message);
    }
}

// A host that sends slowly but steadily is read to the end; one that falls
// silent for longer than the stall limit fails the fetch with a clear error.
TEST(FetchStream, OnlyAStallEndsAFetch) {
    StreamHost host;
    // 96 KiB at 40 KiB a second takes about 2.4 seconds, well over the limit of one second. It
    // succeeds because no single pause is that long.
    std::string slow = host.serve("slow", {.zeroBytes = 96 << 10, .bytesPerSecond = 40 << 10});
    auto fetched = fetchFrom(testClient(std::chrono::seconds(1)), {slow, {}}, 0);
    ASSERT_TRUE(fetched.outcome) << fetched.outcome.error().message();
    EXPECT_EQ(fetched.bytes.size(), 96u << 10);

    std::string stalling =
        host.serve("stalling", {.zeroBytes = 64 << 10, .stallAfter = 20 << 10, .stallFor = std::chrono::seconds(4)});
    // The host goes quiet for 4 seconds after 20 KiB, so the limit of 1 second is passed before
    // the rest comes.
    auto stalled = fetchFrom(testClient(std::chrono::seconds(1)), {stalling, {}}, 0);
    ASSERT_FALSE(stalled.outcome);
    EXPECT_EQ(stalled.outcome.error().message(), fmt::format("Get \"{}\": no data came for 1s", stalling));
}

TEST(HttpClient, RefusesAHostOutsideTheTrustedAuthorities) {
    StreamHost host;
    // A client without the test authority must refuse the host's certificate. Just the start of
    // the message is compared, with the address up to the port, which can vary.
    auto answer = HttpClient().get({.url = host.serve("a", {.body = "x"})});
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().message().find("Get \"https://127.0.0.1:"), std::string::npos) << answer.error().message();
}

TEST(ArrivedRanges, MergesWhatTouchesAndFindsGaps) {
    ArrivedRanges arrived;
    arrived.add(100, 50);  // [100, 150)
    arrived.add(0, 10);    // [0, 10)
    EXPECT_EQ(arrived.contiguousFrom(0), 10u);
    EXPECT_EQ(arrived.contiguousFrom(10), 0u);
    // Counts the bytes from the given offset to the end of its range: 150 - 120 = 30. An offset
    // inside a gap gives 0, as 10 does above.
    EXPECT_EQ(arrived.contiguousFrom(120), 30u);
    EXPECT_EQ(arrived.firstGapFrom(0), 10u);
    arrived.add(10, 90);  // fills the gap: [0, 150)
    EXPECT_EQ(arrived.contiguousFrom(0), 150u);
    // Asks whether everything from 0 up to this end has arrived. The end is exclusive, so 150 is
    // covered and 151 is not.
    EXPECT_TRUE(arrived.covers(150));
    EXPECT_FALSE(arrived.covers(151));
    arrived.add(140, 20);  // overlaps the end
    // The overlap is counted once: [0, 150) and [140, 160) make [0, 160), and 160 - 149 = 11.
    EXPECT_EQ(arrived.contiguousFrom(149), 11u);
}

TEST(PlaceAnswer, ReadsWhereTheBytesSit) {
    struct Case {
        int status;
        std::string contentRange;
        std::optional<std::uint64_t> contentLength;
        std::uint64_t asked;
        std::uint64_t firstByte;
        std::optional<std::uint64_t> streamLength;
    };
    // A 200 starts at byte 0 whatever was asked. For a 206 the Content-Range decides, and a "*"
    // leaves the length unknown. Without that header the bytes are taken to start where asked and
    // run to the stream's end, so the length is 500 + 500 = 1000. An unreadable header with no
    // Content-Length leaves just the offset asked for.
    for (const Case& c : {
             Case{200, "", 1000, 500, 0, 1000},  // the range ignored: the whole stream
             Case{206, "bytes 500-999/1000", 500, 500, 500, 1000},
             Case{206, "bytes 500-599/1000", 100, 500, 500, 1000},  // a shorter part than asked
             Case{206, "bytes 500-999/*", 500, 500, 500, std::nullopt},
             Case{206, "", 500, 500, 500, 1000},  // no Content-Range: where asked
             Case{206, "nonsense", std::nullopt, 7, 7, std::nullopt},
         }) {
        auto place = placeAnswer(c.status, c.contentRange, c.contentLength, c.asked);
        EXPECT_EQ(place.firstByte, c.firstByte) << c.contentRange;
        EXPECT_EQ(place.streamLength, c.streamLength) << c.contentRange;
    }
}

}  // namespace
}  // namespace mervo
