/*
 * Checks which request heads readQuickRequest accepts and what it reads from them. A plain GET
 * comes back with its target and the few fields an answer depends on; for any head in the second
 * test the result is empty, which leaves the request to the library. Declining costs only speed,
 * while misreading a head could make the two routes answer the same request differently, so
 * doubtful heads belong in the second table.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/quick_request.hpp"

namespace mervo {
namespace {

TEST(QuickRequest, ReadsTheFieldsOfAPlainGet) {
    // Field names match in any case and the blanks around a value are dropped. The percent sign in
    // Accept-Encoding does no harm because that field is not kept, whereas one in a Cookie makes
    // the head not plain.
    auto request = readQuickRequest(
        "GET /audio/abcdefghijk HTTP/1.1\r\n"
        "host:  127.0.0.1:8080 \r\n"
        "Cookie: a=1; mervo_session=f00\r\n"
        "RANGE: bytes=0-99\r\n"
        "If-Range: Thu, 01 Jan 2015 00:00:00 GMT\r\n"
        "If-Match: *\r\n"
        "If-None-Match: \"x\"\r\n"
        "If-Modified-Since: a date\r\n"
        "If-Unmodified-Since: another date\r\n"
        "Connection: Keep-Alive\r\n"
        "Accept-Encoding: gzip%20\r\n"
        "User-Agent: a player\r\n"
        "\r\n");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->target, "/audio/abcdefghijk");
    EXPECT_EQ(request->host, "127.0.0.1:8080");
    EXPECT_EQ(request->cookie, "a=1; mervo_session=f00");
    EXPECT_EQ(request->range, "bytes=0-99");
    EXPECT_EQ(request->ifRange, "Thu, 01 Jan 2015 00:00:00 GMT");
    EXPECT_EQ(request->ifMatch, "*");
    EXPECT_EQ(request->ifNoneMatch, "\"x\"");
    EXPECT_EQ(request->ifModifiedSince, "a date");
    EXPECT_EQ(request->ifUnmodifiedSince, "another date");
    EXPECT_FALSE(request->closesConnection);

    auto bare = readQuickRequest("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(bare);
    // A field that is absent reads as an empty string, not as an error.
    EXPECT_EQ(bare->host, "");
    EXPECT_EQ(bare->range, "");
    EXPECT_TRUE(bare->closesConnection);
}

// Each of these heads is left to the library, which reads it its own way.
TEST(QuickRequest, LeavesEveryHeadThatIsNotPlainToTheLibrary) {
    struct Case {
        const char* what;
        std::string head;
    };
    // Two rows are easy to break. An empty Host followed by another must count as a repeat, so
    // testing whether the stored value is empty is not enough to spot one. And a second request
    // after the blank line is refused, so a caller with pipelined input has to pass exactly one
    // head, up to and including its blank line.
    for (const Case& c : {
             Case{"another method", "HEAD /a HTTP/1.1\r\n\r\n"},
             Case{"a method in lower case", "get /a HTTP/1.1\r\n\r\n"},
             Case{"HTTP/1.0", "GET /a HTTP/1.0\r\n\r\n"},
             Case{"no version", "GET /a\r\n\r\n"},
             Case{"two spaces", "GET  /a HTTP/1.1\r\n\r\n"},
             Case{"a target not a path", "GET * HTTP/1.1\r\n\r\n"},
             Case{"a body's length", "GET /a HTTP/1.1\r\nContent-Length: 0\r\n\r\n"},
             Case{"a chunked body", "GET /a HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n"},
             Case{"an expectation", "GET /a HTTP/1.1\r\nExpect: 100-continue\r\n\r\n"},
             Case{"an upgrade", "GET /a HTTP/1.1\r\nUpgrade: websocket\r\n\r\n"},
             Case{"a close the library does not see", "GET /a HTTP/1.1\r\nConnection: Close\r\n\r\n"},
             Case{"another connection option", "GET /a HTTP/1.1\r\nConnection: upgrade\r\n\r\n"},
             Case{"a line without a colon", "GET /a HTTP/1.1\r\nRange bytes=0-1\r\n\r\n"},
             Case{"a space before the colon", "GET /a HTTP/1.1\r\nRange : bytes=0-1\r\n\r\n"},
             Case{"an empty name", "GET /a HTTP/1.1\r\n: x\r\n\r\n"},
             Case{"a bare line feed", "GET /a HTTP/1.1\r\nRange: bytes=0-1\nHost: x\r\n\r\n"},
             Case{"a bare carriage return", "GET /a HTTP/1.1\r\nRange: bytes=0-1\rHost: x\r\n\r\n"},
             Case{"a field the library would decode", "GET /a HTTP/1.1\r\nCookie: a=%41\r\n\r\n"},
             Case{"a field named twice", "GET /a HTTP/1.1\r\nRange: bytes=0-1\r\nrange: bytes=5-9\r\n\r\n"},
             Case{"an empty field and another", "GET /a HTTP/1.1\r\nHost:\r\nHost: x\r\n\r\n"},
             Case{"no blank line", "GET /a HTTP/1.1\r\nHost: x\r\n"},
             Case{"bytes after the blank line", "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n"},
         }) {
        EXPECT_FALSE(readQuickRequest(c.head)) << c.what;
    }
}

}  // namespace
}  // namespace mervo
