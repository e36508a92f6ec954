#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include <httplib.h>

#include "app/app.hpp"
#include "core/text.hpp"
#include "server/asset_server.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::FakeYtDlp;

const EmbeddedFile pageFiles[] = {
    {"/index.html", "<!doctype html><div id=\"root\"></div>"},
    {"/assets/index-abc.js", "console.log(1)"},
};

class AssetServerTest : public ::testing::Test {
protected:
    // Tests set up the fake yt-dlp before starting the server, so that the
    // environment is never changed while a request may be starting it.
    void startServer(AssetServer::Options options) {
        options.files = pageFiles;
        options.middleware = [](HttpHandler next) -> HttpHandler {
            return [next](const httplib::Request& request, httplib::Response& response) {
                if (request.path.starts_with("/audio/")) {
                    response.set_content("audio for " + request.path.substr(7), "audio/mp4");
                    return;
                }
                next(request, response);
            };
        };
        server.reset();
        auto started = AssetServer::start(CallDispatcher(*app), options);
        ASSERT_TRUE(started) << started.error().message();
        server = std::move(*started);
    }

    httplib::Client client() const {
        httplib::Client client("127.0.0.1", server->port());
        client.set_read_timeout(60);  // a loaded machine starts the fake slowly
        return client;
    }

    httplib::Headers callHeaders() const { return {{"X-Mervo-Token", server->token()}}; }

    httplib::Result callSearch(httplib::Headers headers, const std::string& body = R"(["x"])") {
        return client().Post("/rpc/Search", headers, body, "application/json");
    }

    testing::TempDir home;
    testing::ScopedEnv homeVariable{testing::homeVariable, home.path().string()};
    testing::ScopedEnv ytDlp{"YT_DLP_PATH", FakeYtDlp::program().string()};
    std::unique_ptr<App> app = NewApp();
    std::unique_ptr<AssetServer> server;
};

TEST_F(AssetServerTest, ServesThePageWithItsPolicyAndPlainNotFound) {
    startServer({});
    auto index = client().Get("/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_EQ(index->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(index->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(index->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(index->get_header_value("Access-Control-Allow-Origin").empty());

    auto script = client().Get("/assets/index-abc.js", {{"Accept-Encoding", "br, gzip, deflate"}});
    ASSERT_TRUE(script);
    EXPECT_EQ(script->body, "console.log(1)");
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_FALSE(script->has_header("Content-Encoding"));  // loopback gains nothing from compression

    auto missing = client().Get("/nothing-here");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "404 page not found\n");
    EXPECT_EQ(missing->get_header_value("Content-Type"), "text/plain; charset=utf-8");
}

TEST_F(AssetServerTest, RefusesForeignHostsTokensAndOriginsWithoutRunningAnything) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array({{{"stdout", "aaaaaaaaaaa\tT\tA\t60\n"}}}));
    startServer({});
    auto headers = callHeaders();
    struct Case {
        const char* what;
        httplib::Headers headers;
    };
    for (const Case& c : {
             Case{"no token", {}},
             Case{"wrong token", {{"X-Mervo-Token", std::string(32, '0')}}},
             Case{"foreign origin", {{"X-Mervo-Token", server->token()}, {"Origin", "https://evil.example"}}},
             Case{"rebound host", {{"X-Mervo-Token", server->token()}, {"Host", "evil.example"}}},
             Case{"other port", {{"X-Mervo-Token", server->token()}, {"Host", "127.0.0.1:1"}}},
         }) {
        auto answer = callSearch(c.headers);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, 403) << c.what;
    }
    auto page = client().Get("/", {{"Host", "evil.example"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 403);
    EXPECT_TRUE(fake.calls().empty());

    headers.emplace("Origin", "http://localhost:" + std::to_string(server->port()));
    auto allowed = callSearch(headers);
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200);
    EXPECT_EQ(fake.calls().size(), 1u);
}

TEST_F(AssetServerTest, AnswersCallsByOutcome) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array({{{"match", "ytsearch15:boom"}, {"stderr", "ERROR: boom\n"}, {"exit", 1}},
                                          {{"stdout", "aaaaaaaaaaa\tT\tA\t60\n"}}}));
    startServer({});
    auto ok = callSearch(callHeaders());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(ok->body)[0]["title"], "T");

    auto failed = callSearch(callHeaders(), R"(["boom"])");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 422);
    EXPECT_EQ(failed->body, "boom");

    auto badNumber = callSearch(callHeaders(), "[1.5]");
    ASSERT_TRUE(badNumber);
    EXPECT_EQ(badNumber->status, 400);
    EXPECT_TRUE(badNumber->body.starts_with("error parsing arguments: "));

    auto notJson = callSearch(callHeaders(), "[");
    ASSERT_TRUE(notJson);
    EXPECT_EQ(notJson->status, 400);

    auto unknown = client().Post("/rpc/Shutdown", callHeaders(), "[]", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

// The HTTP library would answer a Range it cannot parse with a bare 416
// before any route ran.
TEST_F(AssetServerTest, AStrayRangeNeverKeepsARequestFromRunning) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array({{{"stdout", "aaaaaaaaaaa\tT\tA\t60\n"}}}));
    startServer({});
    for (const char* range : {"bytes=abc", "bytes=0-1", "items=1-2"}) {
        auto page = client().Get("/", {{"Range", range}});
        ASSERT_TRUE(page) << range;
        EXPECT_EQ(page->status, 200) << range;
        EXPECT_EQ(page->body, pageFiles[0].content) << range;
        EXPECT_FALSE(page->has_header("Content-Range")) << range;
    }
    auto headers = callHeaders();
    headers.emplace("Range", "bytes=x");
    auto call = callSearch(headers);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, 200);
    EXPECT_EQ(fake.calls().size(), 1u);
}

// A browser window's address is on its command line, which every local
// user can read; what it carries is good for one exchange only.
TEST_F(AssetServerTest, HandsOverTheTokenOnceForAOneTimeCode) {
    startServer({});
    auto codeOf = [](const std::string& address) { return address.substr(address.find("#code=") + 6); };
    auto redeem = [this](const std::string& code, httplib::Headers headers = {}) {
        headers.emplace("X-Mervo-Code", code);
        auto answer = client().Post("/token", headers, "", "text/plain");
        return answer ? answer->status : -1;
    };
    std::string address = server->oneTimeAddress();
    EXPECT_TRUE(address.starts_with(server->baseAddress() + "#code="));
    EXPECT_EQ(address.find(server->token()), std::string::npos);
    std::string code = codeOf(address);

    EXPECT_EQ(redeem(""), 403);
    EXPECT_EQ(redeem(std::string(code.size(), '0')), 403);
    EXPECT_EQ(redeem(code, {{"Origin", "https://evil.example"}}), 403);
    auto handed = client().Post("/token", {{"X-Mervo-Code", code}}, "", "text/plain");
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->status, 200);
    EXPECT_EQ(handed->body, server->token());
    EXPECT_EQ(handed->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(redeem(code), 403);  // used up

    // A newer address voids the code of an older one.
    std::string older = codeOf(server->oneTimeAddress());
    std::string newer = codeOf(server->oneTimeAddress());
    EXPECT_EQ(redeem(older), 403);
    EXPECT_EQ(redeem(newer), 200);
}

TEST_F(AssetServerTest, AudioNeedsTheSessionCookie) {
    startServer({});
    auto refused = client().Get("/audio/aaaaaaaaaaa");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);

    auto noToken = client().Post("/session", "", "text/plain");
    ASSERT_TRUE(noToken);
    EXPECT_EQ(noToken->status, 403);

    auto session = client().Post("/session", callHeaders(), "", "text/plain");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status, 204);
    std::string cookie = session->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

    auto audio = client().Get("/audio/aaaaaaaaaaa", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->status, 200);
    EXPECT_EQ(audio->body, "audio for aaaaaaaaaaa");
}

TEST_F(AssetServerTest, LogsEachAnsweredRequestWhenAskedTo) {
    testing::ScopedEnv log("MERVO_REQUEST_LOG", (home / "requests.log").string());
    startServer({});
    auto session = client().Post("/session", callHeaders(), "", "text/plain");
    ASSERT_TRUE(session);
    std::string cookie = session->get_header_value("Set-Cookie");
    ASSERT_TRUE(
        client().Get("/audio/aaaaaaaaaaa", {{"Cookie", cookie.substr(0, cookie.find(';'))}, {"Range", "bytes=0-4"}}));
    ASSERT_TRUE(client().Get("/nothing-here"));
    server->stop();  // waits for the requests' last steps, the log lines among them
    // A line is written once its answer has gone out, so requests of
    // different connections may be logged in either order.
    std::string logged = testing::readFile(home / "requests.log");
    std::vector<std::string_view> lines = splitAll(logged, '\n');
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string_view>{"", "GET /audio/aaaaaaaaaaa bytes=0-4 200",
                                                    "GET /nothing-here - 404", "POST /session - 204"}));
}

TEST_F(AssetServerTest, ErrorTextsAreValidUtf8) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    testing::writeFile(home / "errors", "ERROR: Caf\xe9 \xff\xfe broken\n");
    FakeYtDlp fake(nlohmann::json::array({{{"stderr_file", (home / "errors").string()}, {"exit", 1}}}));
    startServer({});
    auto answer = callSearch(callHeaders());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 422);
    EXPECT_EQ(answer->body, "Caf\uFFFD \uFFFD\uFFFD broken");
}

TEST_F(AssetServerTest, RefusesOversizedBodiesClearly) {
    startServer({.bodyLimit = 1024});
    auto answer = callSearch(callHeaders(), "[\"" + std::string(4096, 'x') + "\"]");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
    EXPECT_EQ(answer->body, "request body too large");
}

TEST_F(AssetServerTest, SlowCallsRunAtOnceInsteadOfQueueing) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    testing::TempDir barrier;
    // Each search waits until all of them have started; queued calls would time out.
    FakeYtDlp fake(
        nlohmann::json::array({{{"barrier", {{"dir", barrier.path().string()}, {"count", 3}, {"timeout", 30}}},
                                {"stdout", "aaaaaaaaaaa\tT\tA\t60\n"}}}));
    startServer({});
    std::vector<std::future<int>> calls;
    for (int i = 0; i < 3; ++i) {
        calls.push_back(std::async(std::launch::async, [this] {
            auto answer = callSearch(callHeaders());
            return answer ? answer->status : -1;
        }));
    }
    auto page = client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    for (auto& call : calls) EXPECT_EQ(call.get(), 200);
}

}  // namespace
}  // namespace mervo
