// The order of overlapping saves as the call surface sees them, with raw
// sockets: a save whose document is still arriving must keep its place.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "app/app.hpp"
#include "bridge/json_forms.hpp"
#include "server/asset_server.hpp"
#include "support/posix/raw_connection.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::RawConnection;
using testing::statusOf;

TEST(SaveOrder, TheSaveAskedForLastWinsHoweverLongTheFirstTakesToArrive) {
    testing::TempDir home;
    testing::ScopedEnv homeVariable{testing::homeVariable, home.path().string()};
    std::unique_ptr<App> app = NewApp();
    auto started = AssetServer::start(CallDispatcher(*app), {});
    ASSERT_TRUE(started) << started.error().message();
    std::unique_ptr<AssetServer> server = std::move(*started);
    auto head = [&](size_t length) {
        return fmt::format(
            "POST /rpc/SaveLibrary HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nX-Mervo-Token: {}\r\n"
            "Content-Length: {}\r\n\r\n",
            server->port(), server->token(), length);
    };
    std::string large = Json::array({std::string(1 << 20, 'a')}).dump();
    std::string small = Json::array({"small"}).dump();

    // The large save's head comes first, then half its body.
    RawConnection first(server->port());
    ASSERT_TRUE(first.send(head(large.size()) + large.substr(0, large.size() / 2)));
    // It takes its place in line as its head arrives.
    auto turnsTaken = [&] {
        std::lock_guard lock(app->librarySaves.libraryMu);
        return app->librarySaves.started;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (turnsTaken() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(turnsTaken(), 1u);

    RawConnection second(server->port());
    ASSERT_TRUE(second.send(head(small.size()) + small));
    ASSERT_EQ(statusOf(second.answer()), 200);
    ASSERT_TRUE(first.send(large.substr(large.size() / 2)));
    ASSERT_EQ(statusOf(first.answer()), 200);

    EXPECT_EQ(testing::readFile(app->dataDir / "library.json"), "small");
}

}  // namespace
}  // namespace mervo
