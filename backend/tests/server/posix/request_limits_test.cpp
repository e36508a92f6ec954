// What a client may cost the server before the token is checked or a
// handler runs, tried with raw sockets: the bytes a stranger sends are the
// point of these tests, and an HTTP client would tidy them up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "core/text.hpp"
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
        auto started = AssetServer::start(CallDispatcher(*app), std::move(options));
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
             Case{"chunked, foreign origin",
                  token() + "Origin: https://evil.example\r\nTransfer-Encoding: chunked\r\n"},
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

TEST_F(RequestLimitsTest, RefusesFromTheHeadWhatItDoesNotServe) {
    startServer({});
    struct Case {
        const char* what;
        std::string head;
        int status;
    };
    for (const Case& c : {
             Case{"PUT", "PUT /rpc/Search HTTP/1.1\r\n" + host() + "Content-Length: 67108864\r\n", 405},
             Case{"PATCH", "PATCH / HTTP/1.1\r\n" + host() + "Content-Length: 67108864\r\n", 405},
             Case{"DELETE", "DELETE /library.json HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked\r\n", 405},
             Case{"OPTIONS", "OPTIONS / HTTP/1.1\r\n" + host() + "Content-Length: 67108864\r\n", 405},
             Case{"GET with a body", "GET / HTTP/1.1\r\n" + host() + "Content-Length: 67108864\r\n", 413},
             Case{"the token's large body", "POST /token HTTP/1.1\r\n" + host() + "Content-Length: 1048576\r\n", 413},
             Case{"the token's chunked body", "POST /token HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked\r\n",
                  413},
         }) {
        RawConnection connection(server->port());
        // The body has only begun: an answer now shows it was not waited for.
        ASSERT_TRUE(connection.send(c.head + "\r\n" + std::string(1000, 'x'))) << c.what;
        std::string answer = connection.answer();
        EXPECT_EQ(statusOf(answer), c.status) << c.what << ": " << answer;
        if (c.status == 405) {
            EXPECT_NE(answer.find("Allow: GET, HEAD, POST\r\n"), std::string::npos) << c.what;
        }
        EXPECT_TRUE(connection.closedWithin(10s)) << c.what;
    }
}

// The process's resident memory, in bytes.
std::uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST_F(RequestLimitsTest, BodiesSentWithoutATokenCostNoMemory) {
    MERVO_SKIP_MEMORY_FIGURES_UNDER_SANITIZERS();
    startServer({});
    constexpr int connections = 16;
    constexpr size_t pushed = 4 << 20;
    std::uint64_t before = residentBytes();
    std::vector<std::unique_ptr<RawConnection>> held;
    std::string body(pushed, 'x');
    for (int i = 0; i < connections; ++i) {
        held.push_back(std::make_unique<RawConnection>(server->port()));
        // Refused, the connection closes and the send fails part way.
        (void)held.back()->send("PUT /rpc/SaveLibrary HTTP/1.1\r\n" + host() + "Content-Length: 67108864\r\n\r\n" +
                                body);
    }
    std::uint64_t grown = residentBytes() - std::min(before, residentBytes());
    EXPECT_LT(grown, connections * pushed / 4) << grown / (1 << 20) << " MiB held for strangers' bodies";
}

// A request of our own page on a new connection: its status and how long
// the answer took.
struct Timed {
    int status;
    std::chrono::steady_clock::duration took;
};

TEST_F(RequestLimitsTest, IdleAndTricklingStrangersLeaveThePageItsPlaces) {
    startServer({});
    std::vector<std::unique_ptr<RawConnection>> strangers;
    for (int i = 0; i < 1200; ++i) {
        strangers.push_back(std::make_unique<RawConnection>(server->port()));
        // The first thousand stay silent; the rest have begun a head.
        if (i >= 1000) strangers.back()->send("GET / HTTP/1.1\r\n" + host() + "X-Slow: ");
    }
    auto timed = [&](const std::string& request) {
        auto started = std::chrono::steady_clock::now();
        RawConnection connection(server->port());
        connection.send(request);
        std::string answer = connection.answer();
        return Timed{statusOf(answer), std::chrono::steady_clock::now() - started};
    };
    Timed session = timed("POST /session HTTP/1.1\r\n" + host() + token() + "\r\n");
    EXPECT_EQ(session.status, 204);
    EXPECT_LT(session.took, 5s);
    Timed call = timed("POST /rpc/Version HTTP/1.1\r\n" + host() + token() + "Content-Length: 2\r\n\r\n[]");
    EXPECT_EQ(call.status, 200);
    EXPECT_LT(call.took, 5s);
}

TEST_F(RequestLimitsTest, ThePageAndStrangersHavePlacesOfTheirOwn) {
    startServer({.limits = {.connections = 2, .strangerConnections = 2}});
    std::string call = "POST /session HTTP/1.1\r\n" + host() + token() + "\r\n";
    // Two connections of the page, each known to be open since it was answered.
    RawConnection first(server->port());
    auto second = std::make_unique<RawConnection>(server->port());
    for (RawConnection* held : {&first, second.get()}) {
        ASSERT_TRUE(held->send(call));
        ASSERT_EQ(statusOf(held->answer()), 204);
    }
    // A third is refused, after its whole request was read: the client sees
    // the answer, not a reset.
    RawConnection third(server->port());
    third.send("POST /rpc/Search HTTP/1.1\r\n" + host() + token() + "Content-Length: 65536\r\n\r\n" +
               std::string(65536, 'x'));
    std::string refused = third.answer();
    EXPECT_EQ(statusOf(refused), 503) << refused;
    EXPECT_EQ(bodyOf(refused), "too many connections\n");
    EXPECT_TRUE(third.closedWithin(5s));

    // Strangers are still served, and one more than their places ends the
    // stranger that has waited longest.
    std::string page = "GET / HTTP/1.1\r\n" + host() + "\r\n";
    // The refused third keeps its place for a moment after its answer, while
    // the server drops what else its client sends.
    while (server->openConnections() > 2) std::this_thread::yield();
    RawConnection idle(server->port());
    // The server takes each connection on a thread of its own: the idle one
    // must hold its place before the reader, or it would not be the oldest.
    while (server->openConnections() < 3) std::this_thread::yield();
    RawConnection reader(server->port());
    ASSERT_TRUE(reader.send(page));
    ASSERT_EQ(statusOf(reader.answer()), 200);
    RawConnection newcomer(server->port());
    EXPECT_TRUE(idle.closedWithin(5s));
    ASSERT_TRUE(newcomer.send(page));
    EXPECT_EQ(statusOf(newcomer.answer()), 200);

    // A place of the page frees once the server has seen its client leave.
    second.reset();
    int status = 0;
    for (int attempt = 0; attempt < 1000 && status != 204; ++attempt) {
        RawConnection next(server->port());
        next.send(call);
        status = statusOf(next.answer());
    }
    EXPECT_EQ(status, 204);
}

TEST_F(RequestLimitsTest, KeepsEachLoggedRequestOnOneLine) {
    testing::ScopedEnv log("MERVO_REQUEST_LOG", (home / "requests.log").string());
    startServer({});
    for (const std::string& request : {
             "GET /a%0D%0APOST%20/rpc/Restart%20-%20200 HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n",
             "GET /b HTTP/1.1\r\n" + host() + "Range: bytes=0-1\rPOST /rpc/Restart - 200\r\nConnection: close\r\n\r\n",
             "GET /c\xff HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n",
         }) {
        RawConnection connection(server->port());
        ASSERT_TRUE(connection.send(request));
        EXPECT_NE(statusOf(connection.answer()), 0);
    }
    server->stop();
    std::string logged = testing::readFile(home / "requests.log");
    std::vector<std::string_view> lines = splitAll(logged, '\n');
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string_view>{
                         "",
                         "GET /a\\x0d\\x0aPOST /rpc/Restart - 200 - 404",
                         "GET /b bytes=0-1\\x0dPOST /rpc/Restart - 200 404",
                         "GET /c\\xff - 404",
                     }));
}

}  // namespace
}  // namespace mervo
