#include <gtest/gtest.h>

#include <future>
#include <string>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <httplib.h>

#include "app/app.hpp"
#include "bridge/json_forms.hpp"
#include "server/asset_server.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

// The library operations as the page reaches them: through the loopback
// server, with the document carried as a JSON string both ways.
class LibraryOverServer : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = AssetServer::start(CallDispatcher(*app), {});
        ASSERT_TRUE(started) << started.error().message();
        server = std::move(*started);
    }

    httplib::Result call(const std::string& operation, const Json& arguments) const {
        httplib::Client client("127.0.0.1", server->port());
        client.set_read_timeout(120);
        client.set_write_timeout(120);
        return client.Post("/rpc/" + operation, {{"X-Mervo-Token", server->token()}}, arguments.dump(),
                           "application/json");
    }

    httplib::Result save(const std::string& document) const { return call("SaveLibrary", Json::array({document})); }

    std::filesystem::path libraryPath() const { return app->dataDir / "library.json"; }

    testing::TempDir home;
    testing::ScopedEnv homeVariable{testing::homeVariable, home.path().string()};
    std::unique_ptr<App> app = NewApp();
    std::unique_ptr<AssetServer> server;
};

// A library of about 7 MB whose titles hold every character JSON escapes,
// text from several scripts and a character outside the basic plane, both as
// JSON would hold them and raw (but for NUL, which no text argument may hold):
// the backend carries the document as text, not as JSON.
std::string largeLibrary() {
    std::string title = "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5 \xe2\x80\xa8 \"\\/\b\f\n\r\t";
    for (char c = 1; c < 0x20; ++c) title += c;
    const std::string escaped = Json(title + std::string(1, '\0')).dump();
    std::string document = R"({"playlists":[{"id":"p","name":"All","songs":[)";
    for (int i = 0; document.size() < 7 * 1024 * 1024; ++i) {
        if (i > 0) document += ',';
        document += R"({"id":")" + std::to_string(i) + R"(","title":)" + escaped + "}" + title;
    }
    return document + "]}]}";
}

TEST_F(LibraryOverServer, ALargeLibraryComesBackByteForByte) {
    std::string document = largeLibrary();
    auto saved = save(document);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
    EXPECT_EQ(testing::readFile(libraryPath()), document);

    auto loaded = call("LoadLibrary", Json::array());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->status, 200);
    EXPECT_EQ(loaded->get_header_value("Content-Type"), "application/json");
    EXPECT_TRUE(Json::parse(loaded->body) == document);
}

// The file's bytes that are not UTF-8 reach the page as U+FFFD, in an
// answer that is still JSON.
TEST_F(LibraryOverServer, BytesThatAreNotUtf8ArriveAsReplacementCharacters) {
    testing::writeFile(libraryPath(), "{\"name\":\"Caf\xe9\"}");
    auto loaded = call("LoadLibrary", Json::array());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->status, 200);
    EXPECT_EQ(Json::parse(loaded->body), "{\"name\":\"Caf\uFFFD\"}");
}

TEST_F(LibraryOverServer, AnUnreadableLibraryFailsTheLoad) {
    std::filesystem::create_directory(libraryPath());
    auto loaded = call("LoadLibrary", Json::array());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->status, 422);
    EXPECT_TRUE(loaded->body.find(libraryPath().string()) != std::string::npos) << loaded->body;
}

#ifdef __linux__
// Blocks until a file whose name begins with `prefix` is created in the
// watched folder.
void waitForCreation(int watch, std::string_view prefix) {
    alignas(inotify_event) char buffer[4096];
    while (true) {
        ssize_t got = ::read(watch, buffer, sizeof buffer);
        ASSERT_GT(got, 0);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string_view(event->name).starts_with(prefix)) return;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}
#endif

TEST_F(LibraryOverServer, OverlappingSavesLeaveTheNewestDocument) {
#ifndef __linux__
    GTEST_SKIP() << "the test learns that the first save is writing through inotify";
#else
    int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, app->dataDir.c_str(), IN_CREATE), 0);

    // The older save is large, so that it is still writing while the newer
    // one arrives, starts and finishes.
    std::string older(48 << 20, 'o');
    std::string newer = R"({"playlists":[],"known":{}})";
    auto first = std::async(std::launch::async, [&] { return save(older); });
    waitForCreation(watch, "library.json.");
    ::close(watch);
    auto second = save(newer);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200) << second->body;
    auto firstAnswer = first.get();
    ASSERT_TRUE(firstAnswer);
    // The older document was overtaken, not lost by a failure: it counts as saved.
    EXPECT_EQ(firstAnswer->status, 200) << firstAnswer->body;

    // Compared without printing: the older document is 48 MB.
    std::string inPlace = testing::readFile(libraryPath());
    EXPECT_TRUE(inPlace == newer) << "library.json holds " << inPlace.size() << " bytes, not the newer document";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(app->dataDir)) {
        if (entry.path() != app->audioDir) left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"library.json"});
#endif
}

}  // namespace
}  // namespace mervo
