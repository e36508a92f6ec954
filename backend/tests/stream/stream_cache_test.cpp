#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include "app/app.hpp"

#include "net/http_client.hpp"
#include "stream/matroska_view.hpp"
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
    testing::TempDir home;
    ScopedEnv homeFolder{testing::homeVariable, home.path().string()};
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
        std::lock_guard lock(app->streamCache->streamMu);
        std::vector<std::string> keys;
        for (const auto& [id, entry] : app->streamCache->streams) keys.push_back(id);
        std::vector<std::string> order = app->streamCache->streamOrder;
        std::sort(order.begin(), order.end());
        EXPECT_EQ(keys, order);
        return app->streamCache->streamOrder;
    }

    Result<std::string> request(const std::string& id, std::stop_token cancel = {}) {
        return testing::readWholeStream(*app->requestStream(id), std::move(cancel));
    }

    // Until this many requests hold the id's loading entry (besides the
    // cache itself and its load task), so a gated load is known to have them
    // all waiting before it ends.
    void awaitWaiters(const std::string& id, long waiters) {
        for (;;) {
            {
                std::lock_guard lock(app->streamCache->streamMu);
                auto found = app->streamCache->streams.find(id);
                if (found != app->streamCache->streams.end() && found->second.use_count() >= 2 + waiters) return;
            }
            std::this_thread::yield();
        }
    }
};

TEST_F(CacheTest, SimultaneousRequestsShareOneLoad) {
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
    EXPECT_EQ(*a, "audio of gatedgated1");
    EXPECT_EQ(*b, *a);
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
    auto cancelled = std::async(std::launch::async, [&] { return request("gatedgated1", cancel.get_token()); });
    resolverEntered.get_future().wait();
    cancel.request_stop();
    auto result = cancelled.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "request cancelled");

    open.set_value();
    auto next = request("gatedgated1");
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, "audio of gatedgated1");
    EXPECT_EQ(loadsOf("gatedgated1"), 1);
}

TEST_F(CacheTest, PrepareStartsOneLoadThatARequestJoins) {
    std::promise<void> open;
    gate = open.get_future().share();
    app->PrepareStream("not an id");
    app->PrepareStream("gatedgated1");
    resolverEntered.get_future().wait();
    auto waiting = std::async(std::launch::async, [&] { return request("gatedgated1"); });
    awaitWaiters("gatedgated1", 1);  // this request, besides the load task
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
    testing::FakeYtDlp fake(
        nlohmann::json::array({{{"stdout", url + "\n{\"User-Agent\": \"UA\"}\n"}, {"delay", 0.3}}}));
    auto app = NewApp();
    auto first =
        std::async(std::launch::async, [&] { return testing::readWholeStream(*app->requestStream("abcdefghijk")); });
    auto second =
        std::async(std::launch::async, [&] { return testing::readWholeStream(*app->requestStream("abcdefghijk")); });
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a && b) << (a ? b.error().message() : a.error().message());
    // The host's own form, as it came.
    EXPECT_EQ(*a, testing::fragmentedTone());
    EXPECT_EQ(*b, *a);
    EXPECT_EQ(fake.calls().size(), 1u);
    EXPECT_EQ(host.requests().size(), 1u);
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
        auto stuck = testing::readWholeStream(*app->requestStream("abcdefghijk"));
        ASSERT_FALSE(stuck);
        EXPECT_EQ(stuck.error().message(), "yt-dlp did not finish within 1s and was stopped");
    }
    // The short limit was for the hung run; a loaded machine (or a sanitizer)
    // can take longer than that merely to start the answering fake.
    app->lookupTimeLimit = std::chrono::seconds(60);
    testing::FakeYtDlp answering(nlohmann::json::array({{{"stdout", url + "\n{}\n"}}}));
    auto loaded = testing::readWholeStream(*app->requestStream("abcdefghijk"));
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_FALSE(loaded->empty());
}

// A cache of its own on the local host, with a short stall limit.
class OwnCacheTest : public ::testing::Test {
protected:
    StreamHost host;
    testing::TempDir folder;
    std::map<std::string, StreamHost::Answer> answers;
    std::uint64_t diskLimit = defaultStreamDiskLimit;
    std::chrono::milliseconds stallLimit = std::chrono::seconds(1);
    std::unique_ptr<StreamCache> cache;

    void SetUp() override {
        std::filesystem::create_directories(folder.path() / "streams");
        testing::writeFile(folder.path() / "streams" / "left-over.3.m4a", "from an earlier run");
    }

    void start() {
        auto client = std::make_shared<const HttpClient>(HttpClientOptions{
            .stallLimit = stallLimit, .extraCACertsFile = testing::testCertificates().authority.string()});
        cache = std::make_unique<StreamCache>(
            StreamCache::Options{.folder = folder.path() / "streams",
                                 .source = {.resolve = [this](const std::string& id) -> Result<streamSrc> {
                                                return streamSrc{host.serve(id, answers.at(id)), {}};
                                            },
                                            .client = client},
                                 .diskLimit = diskLimit});
    }

    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "streams")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(OwnCacheTest, AHostThatStallsFailsTheStreamAndOneThatTricklesNever) {
    answers["trickling01"] = {.zeroBytes = 96 << 10, .bytesPerSecond = 40 << 10};
    answers["stalling001"] = {.zeroBytes = 48 << 10, .stallAfter = 16 << 10, .stallFor = std::chrono::seconds(4)};
    start();
    auto trickled = testing::readWholeStream(*cache->request("trickling01"));
    ASSERT_TRUE(trickled) << trickled.error().message();
    EXPECT_EQ(trickled->size(), 96u << 10);
    auto stalled = testing::readWholeStream(*cache->request("stalling001"));
    ASSERT_FALSE(stalled);
    EXPECT_TRUE(stalled.error().message().ends_with(": no data came for 1s")) << stalled.error().message();
}

std::int64_t residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6));
    }
    return 0;
}

// Three hours at 128 kb/s, read through as a player would: the stream goes
// to the disk, not to memory.
TEST_F(OwnCacheTest, AThreeHourStreamHoldsNoMoreThanABoundInMemory) {
    MERVO_SKIP_MEMORY_FIGURES_UNDER_SANITIZERS();
    answers["threehours1"] = {.zeroBytes = std::size_t(3) * 3600 * 16000};
    start();
    std::int64_t before = residentKiB();
    std::int64_t peak = before;
    auto entry = cache->request("threehours1");
    auto length = entry->waitForLength({});
    ASSERT_TRUE(length) << length.error().message();
    std::vector<char> buffer(64 << 10);
    for (std::uint64_t at = 0; at < *length;) {
        auto got = entry->read(at, buffer, {});
        ASSERT_TRUE(got) << got.error().message();
        at += *got;
        peak = std::max(peak, residentKiB());
    }
    EXPECT_LT(peak - before, 64 * 1024) << "KiB above the start";
}

// The same in the Matroska form, read through as the gtk window's element
// would: the form is made a frame at a time, not a song at a time.
TEST_F(OwnCacheTest, TheMatroskaFormOfAThreeHourStreamHoldsNoMoreThanABoundInMemory) {
    MERVO_SKIP_MEMORY_FIGURES_UNDER_SANITIZERS();
    answers["threehours2"] = {.body = testing::indexedTone(3 * 3600)};
    // The host copies its 170 MB answer before the first byte goes out.
    stallLimit = std::chrono::seconds(20);
    start();
    auto entry = cache->request("threehours2");
    auto view = MatroskaView::open(*entry, {});
    ASSERT_TRUE(view) << view.error().message();
    ASSERT_TRUE(*view) << "no index of fragments at the front";
    // Counted from here: the host has made its copies of the answer.
    std::int64_t before = residentKiB();
    std::int64_t peak = before;
    std::uint64_t sent = 0;
    std::uint64_t sampled = 0;
    auto written = (*view)->write(*entry, 0, (*view)->length(),
                                  [&](std::string_view bytes) {
                                      sent += bytes.size();
                                      if (sent - sampled >= (1 << 20))
                                          peak = std::max(peak, residentKiB()), sampled = sent;
                                      return true;
                                  },
                                  {});
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(sent, (*view)->length());
    EXPECT_LT(peak - before, 64 * 1024) << "KiB above the start";
}

TEST_F(OwnCacheTest, FilesGoAtStartAndWithTheirEntries) {
    for (const char* id : {"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc", "ddddddddddd", "eeeeeeeeeee"}) {
        answers[id] = {.body = std::string("audio of ") + id};
    }
    start();
    EXPECT_TRUE(files().empty());  // an earlier run's file is no entry's
    for (const char* id : {"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc", "ddddddddddd", "eeeeeeeeeee"}) {
        auto whole = testing::readWholeStream(*cache->request(id));
        ASSERT_TRUE(whole) << whole.error().message();
        EXPECT_EQ(*whole, std::string("audio of ") + id);
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"bbbbbbbbbbb.2.m4a", "ccccccccccc.3.m4a", "ddddddddddd.4.m4a",
                                                 "eeeeeeeeeee.5.m4a"}));
}

TEST_F(OwnCacheTest, TheDiskLimitEvictsTheLeastRecent) {
    answers["aaaaaaaaaaa"] = {.zeroBytes = 6000};
    answers["bbbbbbbbbbb"] = {.zeroBytes = 6000};
    diskLimit = 10000;
    start();
    ASSERT_TRUE(testing::readWholeStream(*cache->request("aaaaaaaaaaa")));
    ASSERT_TRUE(testing::readWholeStream(*cache->request("bbbbbbbbbbb")));
    cache->keepWithinDisk();
    EXPECT_EQ(cache->streamOrder, std::vector<std::string>{"bbbbbbbbbbb"});
    EXPECT_EQ(files(), std::vector<std::string>{"bbbbbbbbbbb.2.m4a"});
}

TEST_F(OwnCacheTest, AFullDiskIsAClearError) {
    answers["abcdefghijk"] = {.body = "audio"};
    start();
    // The first entry's file, where every write finds the disk full.
    std::filesystem::create_symlink("/dev/full", folder.path() / "streams" / "abcdefghijk.1.m4a");
    auto whole = testing::readWholeStream(*cache->request("abcdefghijk"));
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().message(), fmt::format("write {}: No space left on device",
                                                   (folder.path() / "streams" / "abcdefghijk.1.m4a").string()));
}

// Preparing an hour-long mix costs its first megabyte, not the hour; the
// element's request then fetches the rest from there.
TEST_F(OwnCacheTest, PreparingFetchesTheBeginningOnly) {
    answers["onehourmix1"] = {.zeroBytes = 3600 * 16000};
    start();
    cache->prepare("onehourmix1");
    auto file = folder.path() / "streams" / "onehourmix1.1.m4a";
    while (!std::filesystem::exists(file) || std::filesystem::file_size(file) < preparedBytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::uintmax_t prepared = std::filesystem::file_size(file);
    EXPECT_LT(prepared, 2 * preparedBytes);
    ASSERT_EQ(host.requests().size(), 1u);

    auto whole = testing::readWholeStream(*cache->request("onehourmix1"));
    ASSERT_TRUE(whole) << whole.error().message();
    EXPECT_EQ(whole->size(), 3600u * 16000);
    auto requests = host.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].find("Range")->second, fmt::format("bytes={}-", prepared));
}

// An answer may hold an entry after the cache has gone (the server stops
// after it), but none of the cache's threads may: they use its folder and
// its host client.
TEST_F(OwnCacheTest, GoingEndsAndJoinsTheFetchesStillRunning) {
    answers["trickling01"] = {.zeroBytes = 1 << 20, .bytesPerSecond = 32 << 10};
    start();
    auto entry = cache->request("trickling01");
    std::vector<char> buffer(1);
    ASSERT_TRUE(entry->read(0, buffer, {}));
    cache.reset();
    EXPECT_EQ(entry.use_count(), 1);
}

}  // namespace
}  // namespace mervo
