// What a client may cost the server before the token is checked or a
// handler runs, tried with raw sockets: the bytes a stranger sends are the
// point of these tests, and an HTTP client would tidy them up.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "app/app.hpp"
#include "server/asset_server.hpp"
#include "support/posix/raw_connection.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::bodyOf;
using testing::RawConnection;
using testing::statusOf;

using namespace std::chrono_literals;

class RequestLimitsTest : public ::testing::Test {
protected:
    void startServer(AssetServer::Options options) {
        auto started = AssetServer::start(*app, std::move(options));
        ASSERT_TRUE(started) << started.error().message();
        server = std::move(*started);
    }

    std::string host() const { return fmt::format("Host: 127.0.0.1:{}\r\n", server->port()); }
    std::string token() const { return "X-Mervo-Token: " + server->token() + "\r\n"; }

    testing::TempDir home;
    testing::ScopedEnv homeVariable{testing::homeVariable, home.path().string()};
    std::unique_ptr<App> app = NewApp();
    std::unique_ptr<AssetServer> server;
};

TEST_F(RequestLimitsTest, RefusesCallsWithoutTheTokenBeforeReadingTheirBodies) {
    startServer({});
    struct Case {
        const char* what;
        std::string head;
    };
    for (const Case& c : {
             Case{"chunked, no token", "Transfer-Encoding: chunked\r\n"},
             Case{"huge length, no token", "Content-Length: 268435456\r\n"},
             Case{"compressed, no token", "Content-Encoding: gzip\r\nContent-Length: 1048576\r\n"},
             Case{"chunked, foreign origin", token() + "Origin: https://evil.example\r\nTransfer-Encoding: chunked\r\n"},
         }) {
        RawConnection connection(server->port());
        // The body has only begun: an answer now shows it was not waited for.
        ASSERT_TRUE(connection.send("POST /rpc/Search HTTP/1.1\r\n" + host() + c.head + "\r\n" +
                                    (c.head.find("chunked") != std::string::npos ? "100000\r\n" : "") +
                                    std::string(1000, 'x')))
            << c.what;
        std::string answer = connection.answer();
        EXPECT_EQ(statusOf(answer), 403) << c.what << ": " << answer;
        EXPECT_TRUE(connection.closedWithin(10s)) << c.what;
    }
}

TEST_F(RequestLimitsTest, RefusesCompressedAndOversizedBodiesOfCalls) {
    startServer({.bodyLimit = 1024});
    struct Case {
        const char* what;
        std::string headAndBody;
        int status;
        std::string text;
    };
    std::string chunks;
    for (int i = 0; i < 8; ++i) chunks += "200\r\n" + std::string(512, 'x') + "\r\n";
    for (const Case& c : {
             Case{"compressed", "Content-Encoding: gzip\r\nContent-Length: 5\r\n\r\n[\"x\"]", 415,
                  "content encoding not accepted"},
             Case{"even as identity", "Content-Encoding: identity\r\nContent-Length: 5\r\n\r\n[\"x\"]", 415,
                  "content encoding not accepted"},
             Case{"declared too long", "Content-Length: 4096\r\n\r\n", 413, "request body too large"},
             Case{"chunked beyond the limit", "Transfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n", 413,
                  "request body too large"},
         }) {
        RawConnection connection(server->port());
        ASSERT_TRUE(connection.send("POST /rpc/Search HTTP/1.1\r\n" + host() + token() + c.headAndBody)) << c.what;
        std::string answer = connection.answer();
        EXPECT_EQ(statusOf(answer), c.status) << c.what << ": " << answer;
        EXPECT_EQ(bodyOf(answer), c.text) << c.what;
    }
}

TEST_F(RequestLimitsTest, CapsTheHeaderBlock) {
    startServer({});
    std::string headers;
    for (int i = 0; i < 40; ++i) headers += fmt::format("X-Filler-{}: {}\r\n", i, std::string(1000, 'x'));
    RawConnection connection(server->port());
    ASSERT_TRUE(connection.send("GET / HTTP/1.1\r\n" + host() + headers + "\r\n"));
    EXPECT_EQ(statusOf(connection.answer()), 431);

    RawConnection endless(server->port());
    ASSERT_TRUE(endless.send("GET / HTTP/1.1\r\nX-Endless: " + std::string(64 * 1024, 'x')));
    EXPECT_EQ(statusOf(endless.answer()), 431);
}

TEST_F(RequestLimitsTest, LetsGoOfAHeadThatTrickles) {
    startServer({.limits = {.headDeadline = 300ms}});
    RawConnection connection(server->port());
    ASSERT_TRUE(connection.send("GET / HTTP/1.1\r\n" + host() + "X-Slow: "));
    // A byte every 100 ms keeps any per-read timeout from striking; only a
    // deadline for the whole head ends it.
    bool closed = false;
    for (int i = 0; i < 50 && !closed; ++i) {
        connection.send("x");
        closed = connection.closedWithin(100ms);
    }
    EXPECT_TRUE(closed);
}

TEST_F(RequestLimitsTest, CapsOpenConnectionsAndFreesTheirPlaces) {
    startServer({.limits = {.connections = 2}});
    std::string page = "GET / HTTP/1.1\r\n" + host() + "\r\n";
    // Two kept-alive connections, each known to be open since it was answered.
    RawConnection first(server->port());
    auto second = std::make_unique<RawConnection>(server->port());
    for (RawConnection* held : {&first, second.get()}) {
        ASSERT_TRUE(held->send(page));
        ASSERT_EQ(statusOf(held->answer()), 200);
    }
    RawConnection third(server->port());
    ASSERT_TRUE(third.connected());
    third.send(page);
    std::string refused = third.answer();
    EXPECT_EQ(statusOf(refused), 503) << refused;
    EXPECT_EQ(bodyOf(refused), "too many connections\n");

    // The held connections still work.
    ASSERT_TRUE(first.send(page));
    EXPECT_EQ(statusOf(first.answer()), 200);

    // A place frees once the server has seen a client leave.
    second.reset();
    int status = 0;
    for (int attempt = 0; attempt < 1000 && status != 200; ++attempt) {
        RawConnection next(server->port());
        next.send(page);
        status = statusOf(next.answer());
    }
    EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace mervo
