// The connection loop's quick answers, tried with raw sockets: requests
// pipelined on one connection, heads that come in pieces, and the requests
// the quick route leaves to the library.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "app/app.hpp"
#include "platform/open_file.hpp"
#include "server/asset_server.hpp"
#include "server/audio_route.hpp"
#include "server/byte_ranges.hpp"
#include "server/guarded_server.hpp"
#include "server/quick_answer.hpp"
#include "stream/stream_cache.hpp"
#include "support/posix/raw_connection.hpp"
#include "support/stream_host.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using namespace std::chrono_literals;
using testing::bodyOf;
using testing::RawConnection;
using testing::statusOf;

// Each byte is the digit of its own offset, so a wrong range shows at once in the body: bytes 2-4
// must read "234".
const std::string digits = "0123456789";

// A bare GuardedServer whose quick route serves "/memory" from a string and
// "/file" from a file of the same bytes; the library answers every other
// request, and every declined one, with "library".
class QuickRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::writeFile(folder / "digits", digits);
        auto file = OpenFile::open(folder / "digits");
        ASSERT_TRUE(file);
        // Matches any path, so the body "library" tells a test that the quick route did not
        // answer.
        server.Get(".*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("library", "text/plain");
        });
        // The route has to be in place before the server starts to listen. The lambda keeps its
        // own copy of the file handle, because the local one ends with SetUp.
        server.setQuickRoute([this, file = *file](const QuickRequest& request) -> std::optional<QuickAnswer> {
            QuickContent content{.contentType = "text/plain", .size = digits.size()};
            if (request.target == "/memory") {
                content.bytes = std::make_shared<const std::string>(digits);
            } else if (request.target == "/file") {
                content.file = file;
            } else {
                // An empty result hands the request on to the library's handler.
                return std::nullopt;
            }
            return quickAnswer(request, std::move(content), server.keepAliveValue());
        });
        // Port 0 lets the system choose a free one. The port is bound before the thread starts, so
        // a failure ends the set-up here.
        auto port = server.listenOnLoopback(0);
        ASSERT_TRUE(port);
        this->port = *port;
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }

    void TearDown() override {
        // Stopping makes the listening call return, and only then can the join finish. The thread
        // is not joinable if SetUp gave up before starting it.
        server.stop();
        if (thread.joinable()) thread.join();
    }

    testing::TempDir folder;
    GuardedServer server{ConnectionLimits{}};
    std::thread thread;
    int port = 0;
};

// Each header passed in must bring its own line end; the last line break here is the blank line
// that ends the head.
std::string get(std::string_view path, std::string_view headers = "") {
    return fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n{}\r\n", path, headers);
}

TEST_F(QuickRouteTest, PipelinedRequestsAreAnsweredInOrderWhicheverWayTheyGo) {
    struct Case {
        const char* what;
        std::string request;
        int status;
        std::string body;
    };
    // Quick and library answers alternate so that a handover in either direction is tried with
    // requests still waiting. The content has 10 bytes: the suffix -3 starts at 7 and gives "789",
    // a start at 20 lies past the end and goes to the library, and the unknown unit "items" is
    // ignored, which gives the whole with 200.
    const Case cases[] = {
        {"a range from memory", get("/memory", "Range: bytes=2-4\r\n"), 206, "234"},
        {"a range from a file", get("/file", "Range: bytes=-3\r\n"), 206, "789"},
        {"the library's", get("/page"), 200, "library"},
        {"the whole file", get("/file"), 200, digits},
        {"a request declined as not plain", get("/memory", "Content-Length: 0\r\n"), 200, "library"},
        {"an answer the library makes", get("/memory", "Range: bytes=20-\r\n"), 200, "library"},
        {"the whole of memory", get("/memory", "Range: items=1-2\r\n"), 200, digits},
    };
    // Everything goes out in one send, so later requests may already be read along with the first;
    // none of them may be lost when the connection changes routes.
    std::string all;
    for (const Case& c : cases) all += c.request;
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(all));
    for (const Case& c : cases) {
        std::string answer = connection.answer();
        EXPECT_EQ(statusOf(answer), c.status) << c.what << ": " << answer;
        EXPECT_EQ(bodyOf(answer), c.body) << c.what;
    }
    // Seven requests get seven answers: anything more would mean one was answered by both routes.
    EXPECT_TRUE(connection.quietFor(50ms));
}

TEST_F(QuickRouteTest, AHeadInPiecesIsAnsweredOnceWhole) {
    std::string request = get("/file", "Range: bytes=0-0\r\n");
    RawConnection connection(port);
    // The cuts fall inside the request line, between the two bytes of the last header's line end,
    // and just before the final line feed. The last one leaves a head that lacks a single byte and
    // must still wait. All rounds share one connection, so what is left of one head would spoil
    // the next.
    for (size_t cut : {size_t{5}, request.size() - 3, request.size() - 1}) {
        ASSERT_TRUE(connection.send(request.substr(0, cut)));
        EXPECT_TRUE(connection.quietFor(50ms)) << "answered after " << cut << " bytes";
        ASSERT_TRUE(connection.send(request.substr(cut)));
        std::string answer = connection.answer();
        EXPECT_EQ(statusOf(answer), 206) << answer;
        EXPECT_EQ(bodyOf(answer), "0");
    }
}

TEST_F(QuickRouteTest, AQuickAnswerToCloseEndsTheConnection) {
    RawConnection connection(port);
    // The second request is already waiting when the first asks to close, and must not keep the
    // connection open.
    ASSERT_TRUE(connection.send(get("/memory", "Connection: close\r\n") + get("/memory")));
    std::string answer = connection.answer();
    EXPECT_EQ(bodyOf(answer), digits);
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
    EXPECT_TRUE(connection.closedWithin(5s));
}

TEST_F(QuickRouteTest, AnOversizedHeadIsRefusedBeforeAnyRoute) {
    RawConnection connection(port);
    // Apart from its 20 KiB of filler this is a plain request the quick route would answer, so a
    // 200 here would mean the size was checked too late.
    ASSERT_TRUE(connection.send(get("/memory", "X-Filler: " + std::string(20 * 1024, 'x') + "\r\n")));
    EXPECT_EQ(statusOf(connection.answer()), 431);
}

// The real audio route behind the asset server: a downloaded song and a
// stream already in memory.
class QuickAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::writeFile(app->audioPath("downloaded1"), fileBytes);
        // Sends the lookup of a stream to the test's own host instead of a real source.
        app->resolve = [this](const std::string& id) -> Result<streamSrc> {
            return streamSrc{host.serve(id, {.body = streamBytes}), {}};
        };
        // Reads the stream to its end first, so that the later requests find all of it in the
        // cache.
        ASSERT_TRUE(testing::readWholeStream(*app->requestStream("streamed_01")));
        AudioRoute audio = audioRoute(*app->streamCache, app->audioDir);
        // Both halves come from one route object: the middleware serves requests the library
        // handles, quickContent those the quick route takes.
        auto started = AssetServer::start(CallDispatcher(*app),
                                          {.middleware = audio.middleware, .quickContent = audio.quickContent});
        ASSERT_TRUE(started) << started.error().message();
        server = std::move(*started);
        auto session = httplib::Client("127.0.0.1", server->port())
                           .Post("/session", {{"X-Mervo-Token", server->token()}}, "", "text/plain");
        ASSERT_TRUE(session);
        std::string setCookie = session->get_header_value("Set-Cookie");
        // Keeps only the name and value: the attributes after the first semicolon are not sent
        // back by a client.
        cookie = setCookie.substr(0, setCookie.find(';'));
    }

    std::string request(std::string_view path, std::string_view headers) const {
        return fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nCookie: {}\r\n{}\r\n", path, server->port(),
                           cookie, headers);
    }

    // The order of these members matters: the folder and the variables must exist before NewApp
    // runs, and the server, declared after the app it was built on, is destroyed before it.
    testing::TempDir home;
    testing::ScopedEnv homeVariable{testing::homeVariable, home.path().string()};
    testing::ScopedEnv requestLog{"MERVO_REQUEST_LOG", (home.path() / "requests.log").string()};
    testing::ScopedEnv authority{"MERVO_EXTRA_CA_CERTS", testing::testCertificates().authority.string()};
    testing::StreamHost host;
    std::unique_ptr<App> app = NewApp();
    std::unique_ptr<AssetServer> server;
    std::string cookie;
    // The letter changes at byte 300 here and at byte 2000 in the stream. The ranges 250-349 and
    // 1990-2009 straddle those points, so a shifted range changes the body.
    const std::string fileBytes = std::string(300, 'f') + std::string(700, 'F');
    const std::string streamBytes = std::string(2000, 's') + std::string(3000, 'S');
};

// The same request made plain and not (a declared empty body leaves it to
// the library) gets the same bytes back, and the same line in the log.
TEST_F(QuickAudioTest, AQuickAnswerIsTheLibrarysAnswerByteForByte) {
    auto modified = stampOf(app->audioPath("downloaded1"))->modified;
    // HTTP dates carry whole seconds, so the file's finer time is rounded down before it can serve
    // as a matching If-Range.
    std::string lastModified =
        formatHttpDate(std::chrono::floor<std::chrono::seconds>(modified).time_since_epoch().count());
    struct Case {
        const char* what;
        std::string path;
        std::string headers;
        int status;
    };
    for (const Case& c : {
             Case{"a range of a file", "/audio/downloaded1", "Range: bytes=250-349\r\n", 206},
             Case{"a whole file", "/audio/downloaded1", "", 200},
             Case{"a range still valid", "/audio/downloaded1", "Range: bytes=-10\r\nIf-Range: " + lastModified + "\r\n",
                  206},
             Case{"a range no longer valid", "/audio/downloaded1",
                  "Range: bytes=-10\r\nIf-Range: Thu, 01 Jan 2015 00:00:00 GMT\r\n", 200},
             Case{"a range of a stream", "/audio/streamed_01", "Range: bytes=1990-2009\r\n", 206},
             Case{"a whole stream, closing", "/audio/streamed_01", "Connection: close\r\n", 200},
         }) {
        // The library writes its line once its answer is out, before it
        // reads the next request; the quick answer's line is written first.
        // A connection the library closes is closed after its line.
        auto connection = std::make_unique<RawConnection>(server->port());
        ASSERT_TRUE(connection->send(request(c.path, c.headers + "Content-Length: 0\r\n")));
        std::string library = connection->answer();
        if (c.headers.find("close") != std::string::npos) {
            ASSERT_TRUE(connection->closedWithin(5s));
            // The closing case used up its connection, so the quick request needs a new one.
            connection = std::make_unique<RawConnection>(server->port());
        }
        ASSERT_TRUE(connection->send(request(c.path, c.headers)));
        std::string quick = connection->answer();
        EXPECT_EQ(statusOf(quick), c.status) << c.what << ": " << quick;
        // Compares heads as well as bodies: a header added or reordered in one route has to change
        // in the other too.
        EXPECT_EQ(quick, library) << c.what;
    }
    std::ifstream log(home.path() / "requests.log");
    std::map<std::string, int> lines;
    for (std::string line; std::getline(log, line);) ++lines[line];
    // The set-up's own request was logged once and would break the count of two.
    lines.erase("POST /session - 204");
    // Each case gives a line of its own; the two If-Range cases share path and range but differ in
    // status.
    EXPECT_EQ(lines.size(), 6u);
    for (const auto& [line, count] : lines) EXPECT_EQ(count, 2) << line;
}

}  // namespace
}  // namespace mervo
