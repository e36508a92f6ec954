#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "stream/stream_cache.hpp"
#include "support/stream_host.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::ScopedEnv;
using testing::StreamHost;

// Stands in for resolution: counts the loads per id, serves each id's
// bytes from the local stream host, and can hold loads at a gate until the
// test opens it.
class CacheTest : public ::testing::Test {
protected:
    StreamHost host;
    ScopedEnv authority{"MERVO_EXTRA_CA_CERTS", testing::testCertificates().authority.string()};
    // The remux is tested on its own; here the fetched bytes are served as-is.
    ScopedEnv noFfmpeg{"FFMPEG_PATH", "mervo-missing-ffmpeg"};
    std::unique_ptr<App> app = NewApp();

    std::mutex mutex;
    std::map<std::string, int> loads;
    std::shared_future<void> gate = std::async(std::launch::deferred, [] {}).share();
    std::promise<void> resolverEntered;
    bool failNext = false;

    void SetUp() override {
        app->resolve = [this](const std::string& id) -> Result<streamSrc> {
            std::shared_future<void> wait;
            bool failing = false;
            {
                std::lock_guard lock(mutex);
                ++loads[id];
                wait = gate;
                failing = std::exchange(failNext, false);
                if (loads[id] == 1 && id == "gatedgated1") resolverEntered.set_value();
            }
            wait.wait();
            if (failing) return fail("Video unavailable");
            return streamSrc{host.serve(id, {.body = "audio of " + id}), {}};
        };
    }

    int loadsOf(const std::string& id) {
        std::lock_guard lock(mutex);
        return loads[id];
    }

    std::vector<std::string> cachedIDs() {
        std::lock_guard lock(app->streamCache.streamMu);
        std::vector<std::string> keys;
        for (const auto& [id, entry] : app->streamCache.streams) keys.push_back(id);
        std::vector<std::string> order = app->streamCache.streamOrder;
        std::sort(order.begin(), order.end());
        EXPECT_EQ(keys, order);
        return app->streamCache.streamOrder;
    }

    Result<std::shared_ptr<const std::string>> request(const std::string& id) { return app->streamAudio({}, id); }

    // Until this many requests hold the id's loading entry (besides the
    // cache itself and its load task), so a gated load is known to have them
    // all waiting before it ends.
    void awaitWaiters(const std::string& id, long waiters) {
        for (;;) {
            {
                std::lock_guard lock(app->streamCache.streamMu);
                auto found = app->streamCache.streams.find(id);
                if (found != app->streamCache.streams.end() && found->second.use_count() >= 2 + waiters) return;
            }
            std::this_thread::yield();
        }
    }
};

TEST_F(CacheTest, SimultaneousRequestsShareOneLoadAndOneBuffer) {
    std::promise<void> open;
    gate = open.get_future().share();
    auto first = std::async(std::launch::async, [&] { return request("gatedgated1"); });
    resolverEntered.get_future().wait();
    auto second = std::async(std::launch::async, [&] { return request("gatedgated1"); });
    awaitWaiters("gatedgated1", 2);
    open.set_value();
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(**a, "audio of gatedgated1");
    EXPECT_EQ(a->get(), b->get());  // the same bytes, not a copy
    EXPECT_EQ(loadsOf("gatedgated1"), 1);
    EXPECT_EQ(host.requests().size(), 1u);
}

TEST_F(CacheTest, KeepsTheFourMostRecentlyRequested) {
    for (const char* id : {"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc", "ddddddddddd", "aaaaaaaaaaa", "eeeeeeeeeee"}) {
        ASSERT_TRUE(request(id));
    }
    EXPECT_EQ(cachedIDs(), (std::vector<std::string>{"ccccccccccc", "ddddddddddd", "aaaaaaaaaaa", "eeeeeeeeeee"}));
    EXPECT_EQ(loadsOf("aaaaaaaaaaa"), 1);  // a request for a cached id only reorders
    ASSERT_TRUE(request("bbbbbbbbbbb"));
    EXPECT_EQ(loadsOf("bbbbbbbbbbb"), 2);
    EXPECT_EQ(cachedIDs(), (std::vector<std::string>{"ddddddddddd", "aaaaaaaaaaa", "eeeeeeeeeee", "bbbbbbbbbbb"}));
}

TEST_F(CacheTest, FailedLoadReachesEveryWaiterAndTheNextRequestLoadsAgain) {
    std::promise<void> open;
    gate = open.get_future().share();
    failNext = true;
    auto first = std::async(std::launch::async, [&] { return request("gatedgated1"); });
    resolverEntered.get_future().wait();
    auto second = std::async(std::launch::async, [&] { return request("gatedgated1"); });
    awaitWaiters("gatedgated1", 2);
    open.set_value();
    for (auto* waiter : {&first, &second}) {
        auto result = waiter->get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "Video unavailable");
    }
    EXPECT_EQ(cachedIDs(), std::vector<std::string>{"gatedgated1"});  // failed entries still count

    auto again = request("gatedgated1");
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(loadsOf("gatedgated1"), 2);
}

TEST_F(CacheTest, CancelledRequestLeavesTheLoadRunning) {
    std::promise<void> open;
    gate = open.get_future().share();
    std::stop_source cancel;
    auto cancelled = std::async(std::launch::async, [&] { return app->streamAudio(cancel.get_token(), "gatedgated1"); });
    resolverEntered.get_future().wait();
    cancel.request_stop();
    auto result = cancelled.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "request cancelled");

    open.set_value();
    auto next = request("gatedgated1");
    ASSERT_TRUE(next);
    EXPECT_EQ(**next, "audio of gatedgated1");
    EXPECT_EQ(loadsOf("gatedgated1"), 1);
}

TEST_F(CacheTest, PrepareStartsOneLoadThatARequestJoins) {
    std::promise<void> open;
    gate = open.get_future().share();
    app->PrepareStream("not an id");
    app->PrepareStream("gatedgated1");
    resolverEntered.get_future().wait();
    auto waiting = std::async(std::launch::async, [&] { return request("gatedgated1"); });
    awaitWaiters("gatedgated1", 2);  // the prepare task and this request
    open.set_value();
    ASSERT_TRUE(waiting.get());
    EXPECT_EQ(loadsOf("gatedgated1"), 1);
    EXPECT_EQ(cachedIDs(), std::vector<std::string>{"gatedgated1"});
}

TEST(StreamCache, OneYtDlpRunAndOneFetchForSimultaneousRequests) {
    StreamHost host;
    ScopedEnv authority("MERVO_EXTRA_CA_CERTS", testing::testCertificates().authority.string());
    testing::FakeDefaultBrowser noBrowser;
    std::string url = host.serve("tone", {.body = testing::fragmentedTone()});
    testing::FakeYtDlp fake(nlohmann::json::array({{{"stdout", url + "\n{\"User-Agent\": \"UA\"}\n"}, {"delay", 0.3}}}));
    auto app = NewApp();
    auto first = std::async(std::launch::async, [&] { return app->streamAudio({}, "abcdefghijk"); });
    auto second = std::async(std::launch::async, [&] { return app->streamAudio({}, "abcdefghijk"); });
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a && b) << (a ? b.error().message() : a.error().message());
    EXPECT_EQ(a->get(), b->get());
    EXPECT_EQ(fake.calls().size(), 1u);
    EXPECT_EQ(host.requests().size(), 1u);
    auto boxes = testing::topLevelBoxes(**a);
    auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    EXPECT_LT(moov, std::find(boxes.begin(), boxes.end(), "mdat"));
}

// A hung resolution must not make the song unplayable until a restart: it
// fails at the time limit, and the next request loads the song afresh.
TEST(StreamCache, AResolutionThatHangsFailsAndIsReplaced) {
    StreamHost host;
    ScopedEnv authority("MERVO_EXTRA_CA_CERTS", testing::testCertificates().authority.string());
    testing::FakeDefaultBrowser noBrowser;
    std::string url = host.serve("tone", {.body = testing::fragmentedTone()});
    auto app = NewApp();
    // The app takes yt-dlp's path when it is made, before either fake below
    // exists; each fake's rules reach the program through its environment.
    app->ytDlp = testing::FakeYtDlp::program().string();
    app->lookupTimeLimit = std::chrono::seconds(1);
    {
        testing::FakeYtDlp hung(nlohmann::json::array({{{"delay", 60}}}));
        auto stuck = app->streamAudio({}, "abcdefghijk");
        ASSERT_FALSE(stuck);
        EXPECT_EQ(stuck.error().message(), "yt-dlp did not finish within 1s and was stopped");
    }
    // The short limit was for the hung run; a loaded machine (or a sanitizer)
    // can take longer than that merely to start the answering fake.
    app->lookupTimeLimit = std::chrono::seconds(60);
    testing::FakeYtDlp answering(nlohmann::json::array({{{"stdout", url + "\n{}\n"}}}));
    auto loaded = app->streamAudio({}, "abcdefghijk");
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_FALSE((*loaded)->empty());
}

}  // namespace
}  // namespace mervo
