#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/http_client.hpp"

namespace mervo {
namespace {

using namespace std::chrono_literals;

// A plain-HTTP server on loopback with a few fixed answers, for the client's
// behaviour that does not depend on TLS (which the HTTPS tests of the stream
// and the update cover where a TLS test server exists).
class LoopbackServer {
public:
    LoopbackServer() {
        server_.Get("/ok", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello", "text/plain");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("no such thing", "text/plain");
        });
        server_.Get("/echo-headers", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mu_);
            headers_ = request.headers;
            response.set_content("seen", "text/plain");
        });
        // /chain/N redirects N times before answering, alternating relative
        // and absolute locations.
        server_.Get(R"(/chain/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            int left = std::stoi(request.matches[1]);
            if (left == 0) return response.set_content("end of chain", "text/plain");
            std::string next = "/chain/" + std::to_string(left - 1);
            response.set_redirect(left % 2 ? next.substr(1 + next.find('/', 1)) : base() + next, 302);
        });
        server_.Get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(100'000, 'b'), "application/octet-stream");
        });
        // Answers only when the server stops.
        server_.Get("/hang", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mu_);
            released_.wait(lock, [this] { return stopping_; });
            response.set_content("late", "text/plain");
        });
        // A byte now and then, forever, until the client goes away.
        server_.Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(20ms);
                return sink.write("x", 1);
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }

    ~LoopbackServer() {
        {
            std::lock_guard lock(mu_);
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string at(const std::string& path) const { return base() + path; }

    httplib::Headers lastHeaders() {
        std::lock_guard lock(mu_);
        return headers_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mu_;  // guards everything below
    std::condition_variable released_;
    bool stopping_ = false;
    httplib::Headers headers_;
};

TEST(HttpResponse, StatusLineUsesTheServersReasonElseTheStandardOne) {
    EXPECT_EQ((HttpResponse{404, "Not Found"}).statusLine(), "404 Not Found");
    EXPECT_EQ((HttpResponse{404, ""}).statusLine(), "404 Not Found");  // HTTP/2 sends no reason
    EXPECT_EQ((HttpResponse{503, "Busy"}).statusLine(), "503 Busy");
    EXPECT_EQ((HttpResponse{599, ""}).statusLine(), "599");
}

TEST(HttpClient, AnswersAnyStatusWithItsBody) {
    LoopbackServer server;
    HttpClient client;
    auto ok = client.get({.url = server.at("/ok")});
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->statusLine(), "200 OK");
    EXPECT_EQ(ok->body, "hello");

    auto missing = client.get({.url = server.at("/missing")});
    ASSERT_TRUE(missing) << missing.error().message();
    EXPECT_EQ(missing->statusLine(), "404 Not Found");
    EXPECT_EQ(missing->body, "no such thing");
}

TEST(HttpClient, RequestHeadersReplaceTheClientsOwn) {
    LoopbackServer server;
    HttpClient client({.userAgent = "Mervo/test"});
    ASSERT_TRUE(client.get(
        {.url = server.at("/echo-headers"), .headers = {{"User-Agent", "Given Agent"}, {"Range", "bytes=0-"}}}));
    auto headers = server.lastHeaders();
    EXPECT_EQ(headers.count("User-Agent"), 1u);
    EXPECT_EQ(headers.find("User-Agent")->second, "Given Agent");
    EXPECT_EQ(headers.find("Range")->second, "bytes=0-");

    ASSERT_TRUE(client.get({.url = server.at("/echo-headers")}));
    EXPECT_EQ(server.lastHeaders().find("User-Agent")->second, "Mervo/test");
}

TEST(HttpClient, FollowsUpToTheRedirectLimit) {
    LoopbackServer server;
    HttpClient client({.maxRedirects = 10});
    auto followed = client.get({.url = server.at("/chain/10")});
    ASSERT_TRUE(followed) << followed.error().message();
    EXPECT_EQ(followed->body, "end of chain");

    auto tooMany = client.get({.url = server.at("/chain/11")});
    ASSERT_FALSE(tooMany);
    EXPECT_TRUE(tooMany.error().message().starts_with("Get \"" + server.at("/chain/11") + "\": "))
        << tooMany.error().message();
}

TEST(HttpClient, HttpsOnlyRefusesPlainHttpBeforeSendingAnything) {
    LoopbackServer server;
    auto refused = HttpClient({.httpsOnly = true}).get({.url = server.at("/echo-headers")});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message().starts_with("Get \"http://127.0.0.1:")) << refused.error().message();
    EXPECT_TRUE(server.lastHeaders().empty());
}

TEST(HttpClient, StopsReadingAtTheBodyLimit) {
    LoopbackServer server;
    HttpClient client;
    struct Case {
        size_t limit;
        size_t kept;
    };
    for (Case c : {Case{10, 10}, Case{100'000, 100'000}, Case{100'001, 100'000}}) {
        auto answer = client.get({.url = server.at("/big"), .maxBodyBytes = c.limit});
        ASSERT_TRUE(answer) << c.limit << ": " << answer.error().message();
        EXPECT_EQ(answer->body.size(), c.kept) << c.limit;
    }
}

TEST(HttpClient, SinkTakesTheBodyOfA200AnswerOnly) {
    LoopbackServer server;
    HttpClient client;
    std::string taken;
    BodySink keep = [&](std::string_view piece) -> Status {
        taken.append(piece);
        return {};
    };
    auto ok = client.get({.url = server.at("/big")}, keep);
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(taken, std::string(100'000, 'b'));
    EXPECT_EQ(ok->body, "");

    taken.clear();
    auto missing = client.get({.url = server.at("/missing")}, keep);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(taken, "");

    auto refused = client.get({.url = server.at("/ok")}, [](std::string_view) -> Status { return fail("disk full"); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "disk full");
}

TEST(HttpClient, TimeLimitCoversWaitingAndTheWholeBody) {
    LoopbackServer server;
    HttpClient client({.timeLimit = 300ms});
    for (const char* path : {"/hang", "/trickle"}) {
        auto started = std::chrono::steady_clock::now();
        auto answer = client.get({.url = server.at(path)});
        ASSERT_FALSE(answer) << path;
        EXPECT_NE(answer.error().message().find("timed out"), std::string::npos) << answer.error().message();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << path;
    }
}

}  // namespace
}  // namespace mervo
