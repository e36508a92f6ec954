/*
 * Checks what the audio route answers to real HTTP requests over loopback: status, headers and
 * exact bytes. A request passes the session check and the route, which takes the song from a file
 * in the audio folder or, failing that, from the stream cache; the cache asks the replaced
 * resolver for an address and fetches from the local stream host. The tests tell the paths apart
 * by the body they get, the number of resolver calls and the requests the host recorded. The
 * resolver runs on another thread, so the load counter and the prepared answers it shares with the
 * tests are guarded by one mutex.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <mutex>

#include <fmt/format.h>
#include <httplib.h>

#include "app/app.hpp"
#include "server/asset_server.hpp"
#include "server/audio_route.hpp"
#include "server/byte_ranges.hpp"
#include "support/stream_host.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::ScopedEnv;
using testing::StreamHost;
using testing::TempDir;

// The last two paths differ from the route's prefix by one detail each, a capital letter and a
// missing slash. Getting "page file" back shows that the route let the request through to the page
// files.
const EmbeddedFile pageFiles[] = {
    {"/index.html", "<!doctype html>"},
    {"/Audio/aaaaaaaaaaa", "page file"},
    {"/audioaaaaaaaaaaa", "page file"},
};

constexpr const char* downloadedID = "downloaded1";
constexpr const char* streamedID = "streamed_01";

// Byte i is 'a' + i % 26, so a slice shows which offset it was cut from: offset 10 holds 'k', and
// so does 998, since 998 % 26 is 10. A shift by a multiple of 26 leaves the letters alike, so
// checks of length or Content-Range have to catch that.
std::string numbered(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// The real asset server with the audio route in front of the page files, a
// downloaded song in the audio folder and a stand-in resolver that counts
// the loads and points at the local stream host.
class AudioRouteTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration and destroyed in reverse. The folder
    // must exist before HOME points at it, and the environment must be set before NewApp runs. On
    // the way out the server goes before the app and the stream host that its requests use.
    TempDir home;
    ScopedEnv homeVariable{"HOME", home.path().string()};
    ScopedEnv authority{"MERVO_EXTRA_CA_CERTS", testing::testCertificates().authority.string()};
    ScopedEnv noFfmpeg{"FFMPEG_PATH", "mervo-missing-ffmpeg"};
    StreamHost host;
    std::unique_ptr<App> app = NewApp();
    std::unique_ptr<AssetServer> server;
    std::string cookie;
    const std::string fileBytes = numbered(1000);
    std::mutex mutex;
    // Counts resolver calls, failed ones included, since it is raised before the outcome is
    // chosen. Read it under the mutex.
    int loads = 0;
    // Begins with the same letters as fileBytes but is 5000 bytes long instead of 1000, so the
    // length of a whole answer tells whether it came from the file or from the stream.
    std::string streamBody = numbered(5000);
    // The host's answers for particular ids (under the mutex: the resolver
    // runs on a thread of the route).
    std::map<std::string, StreamHost::Answer> answers;
    // Holds back the load of "gatedgated1" until a test calls set_value, which may be done once
    // per test because a second call throws. The future is shared so that more than one load could
    // wait on it, and it must be declared after the promise it comes from.
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();

    // The song file and the resolver are in place before the server starts, so no request can meet
    // the app without them. The session comes last because it needs the running server's port and
    // token.
    void SetUp() override {
        testing::writeFile(app->audioPath(downloadedID), fileBytes);
        app->resolve = [this](const std::string& id) -> Result<streamSrc> {
            // Waits before taking the mutex. Waiting with it held would block loadCount() and the
            // loads of other ids until the gate opens.
            if (id == "gatedgated1") gate.wait();
            std::lock_guard lock(mutex);
            ++loads;
            if (id == "failing0001") return fail("Video unavailable");
            auto answer = answers.find(id);
            // An id without an entry in answers gets streamBody at the host's default settings.
            // Each load registers the id with the host again, so a test must fill in answers
            // before its first request for that id.
            return streamSrc{
                host.serve(id, answer != answers.end() ? answer->second : StreamHost::Answer{.body = streamBody}), {}};
        };
        AudioRoute audio = audioRoute(*app->streamCache, app->audioDir);
        auto started = AssetServer::start(
            CallDispatcher(*app),
            {.files = pageFiles, .middleware = audio.middleware, .quickContent = audio.quickContent});
        ASSERT_TRUE(started) << started.error().message();
        server = std::move(*started);
        // Trades the server's token for a session cookie, which get() then sends along. Without
        // the cookie a request for audio ends in 403.
        auto session = client().Post("/session", {{"X-Mervo-Token", server->token()}}, "", "text/plain");
        ASSERT_TRUE(session);
        cookie = session->get_header_value("Set-Cookie");
        // Set-Cookie carries attributes after the first semicolon, and only the name=value pair
        // belongs in a Cookie header. With no semicolon, find gives npos and the whole text is
        // kept.
        cookie = cookie.substr(0, cookie.find(';'));
    }

    // Makes a new client at each call, so requests share no connection and an option set on one
    // client does not reach the next.
    httplib::Client client() const { return httplib::Client("127.0.0.1", server->port()); }

    // Takes the headers by value: the cookie is added to a copy, and a test's table of cases stays
    // as it was.
    httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
        headers.emplace("Cookie", cookie);
        return client().Get(path, headers);
    }

    // Counts the owners of a cache entry, the cache's own map included; 0 means the cache has no
    // such entry. The lock keeps the map still while it is searched, but owners outside the map
    // can come and go at any time, so a test has to wait for the number it expects.
    long holders(const std::string& id) {
        std::lock_guard lock(app->streamCache->streamMu);
        auto found = app->streamCache->streams.find(id);
        return found == app->streamCache->streams.end() ? 0 : found->second.use_count();
    }

    // Locks the mutex itself, so it must not be called with the mutex held: std::mutex is not
    // recursive.
    int loadCount() {
        std::lock_guard lock(mutex);
        return loads;
    }
};

// An id has to be the full 11 characters with nothing after it, so "downloaded1.m4a" is refused
// although the song downloaded1 exists. The final count shows that none of these paths reached the
// resolver.
TEST_F(AudioRouteTest, OnlyWholeVideoIDsAreAudio) {
    struct Case {
        std::string path;
        int status;
        std::string body;
    };
    for (const Case& c : {
             Case{"/audio/", 404, "404 page not found\n"},
             Case{"/audio/downloaded1.m4a", 404, "404 page not found\n"},
             Case{"/audio/downloaded1/", 404, "404 page not found\n"},
             Case{"/audio/short", 404, "404 page not found\n"},
             Case{"/Audio/aaaaaaaaaaa", 200, "page file"},
             Case{"/audioaaaaaaaaaaa", 200, "page file"},
         }) {
        auto answer = get(c.path);
        ASSERT_TRUE(answer) << c.path;
        EXPECT_EQ(answer->status, c.status) << c.path;
        EXPECT_EQ(answer->body, c.body) << c.path;
    }
    EXPECT_EQ(loadCount(), 0);
}

TEST_F(AudioRouteTest, ServesADownloadedFileAndMarksItUsed) {
    auto path = app->audioPath(downloadedID);
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(path, old);

    // The query is no part of the id: with ?t=12 the song is still found and sent whole.
    auto whole = get("/audio/downloaded1?t=12");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, fileBytes);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "audio/mp4");
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(whole->get_header_value("Content-Length"), "1000");
    // The file was dated 48 hours back, so a time later than old + 47 hours can only come from the
    // request marking it as used. Last-Modified must already carry the new mark, hence the check
    // against the present time below.
    EXPECT_GT(std::filesystem::last_write_time(path), old + std::chrono::hours(47));
    std::string lastModified = whole->get_header_value("Last-Modified");
    auto modified = parseHttpDate(lastModified);
    ASSERT_TRUE(modified) << lastModified;
    EXPECT_NEAR(static_cast<double>(*modified), static_cast<double>(std::time(nullptr)), 5);
    // The form an engine asks of streams leaves a file as it is.
    auto asked = get("/audio/downloaded1?form=mka");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->body, fileBytes);
    EXPECT_EQ(asked->get_header_value("Content-Type"), "audio/mp4");
    EXPECT_EQ(loadCount(), 0);
}

// The mark is also the validator of the player's later requests within the
// same playback, so it does not move again right away.
TEST_F(AudioRouteTest, ARecentlyMarkedSongKeepsItsValidator) {
    auto path = app->audioPath(downloadedID);
    // HTTP dates have whole seconds. Flooring the file time makes the date sent as Last-Modified
    // stand for exactly the time on disk, and lets the last check compare for equality.
    auto recent = std::chrono::floor<std::chrono::seconds>(std::filesystem::file_time_type::clock::now()) -
                  std::chrono::seconds(30);
    std::filesystem::last_write_time(path, recent);

    auto first = get("/audio/downloaded1", {{"Range", "bytes=0-9"}});
    ASSERT_TRUE(first);
    std::string validator = first->get_header_value("Last-Modified");
    // If-Range grants the range only while the validator still matches. Had the first request
    // moved the file's time, this one would get 200 and the whole file instead of 206.
    auto resumed = get("/audio/downloaded1", {{"Range", "bytes=10-19"}, {"If-Range", validator}});
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->status, 206);
    EXPECT_EQ(resumed->body, fileBytes.substr(10, 10));
    auto unchanged = get("/audio/downloaded1", {{"If-Modified-Since", validator}});
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->status, 304);
    EXPECT_EQ(std::filesystem::last_write_time(path), recent);
}

TEST_F(AudioRouteTest, FileAnswersFollowRangesAndConditions) {
    // Every answer marks the file as used, so its time moves on with each
    // request: the conditions are judged against dates far from it.
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
        std::string body;
        std::string contentRange;
    };
    // Positions count from 0 and the last one is 999. So "bytes=-100" starts at 1000 - 100 = 900,
    // "bytes=990-5000" is clamped to 990-999, and "bytes=1000-" begins just past the end and gives
    // 416 with the size alone in Content-Range. An outdated If-Range drops the range and sends
    // everything with 200.
    for (const Case& c : {
             Case{"single range", {{"Range", "bytes=10-19"}}, 206, fileBytes.substr(10, 10), "bytes 10-19/1000"},
             Case{"last bytes", {{"Range", "bytes=-100"}}, 206, fileBytes.substr(900), "bytes 900-999/1000"},
             Case{"beyond the end",
                  {{"Range", "bytes=1000-"}},
                  416,
                  "invalid range: failed to overlap\n",
                  "bytes */1000"},
             Case{"last position past the end",
                  {{"Range", "bytes=990-5000"}},
                  206,
                  fileBytes.substr(990),
                  "bytes 990-999/1000"},
             Case{"unit in capitals", {{"Range", "BYTES=10-19"}}, 206, fileBytes.substr(10, 10), "bytes 10-19/1000"},
             // HTTP has a server ignore a Range it cannot use.
             Case{"another unit", {{"Range", "items=0-9"}}, 200, fileBytes, ""},
             Case{"unparsable", {{"Range", "bytes=9-0"}}, 200, fileBytes, ""},
             Case{"not a range at all", {{"Range", "garbage"}}, 200, fileBytes, ""},
             Case{"not modified", {{"If-Modified-Since", "Fri, 01 Jan 2100 00:00:00 GMT"}}, 304, "", ""},
             Case{"modified since", {{"If-Modified-Since", "Thu, 01 Jan 2015 00:00:00 GMT"}}, 200, fileBytes, ""},
             Case{"unmodified since failed", {{"If-Unmodified-Since", "Thu, 01 Jan 2015 00:00:00 GMT"}}, 412, "", ""},
             Case{"if-range outdated",
                  {{"Range", "bytes=0-9"}, {"If-Range", "Thu, 01 Jan 2015 00:00:00 GMT"}},
                  200,
                  fileBytes,
                  ""},
         }) {
        auto answer = get("/audio/downloaded1", c.headers);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name;
        EXPECT_EQ(answer->body, c.body) << c.name;
        // get_header_value gives an empty string for a missing header, so the cases with an empty
        // contentRange check that none was sent.
        EXPECT_EQ(answer->get_header_value("Content-Range"), c.contentRange) << c.name;
        if (c.status == 206) {
            EXPECT_EQ(answer->get_header_value("Content-Type"), "audio/mp4") << c.name;
        }
    }
}

TEST_F(AudioRouteTest, MultipleRangesComeAsMultipartByteranges) {
    auto answer = get("/audio/downloaded1", {{"Range", "bytes=0-1,998-"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 206);
    std::string type = answer->get_header_value("Content-Type");
    ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
    // The server picks the boundary, so the expected body is built from the one named in the
    // header.
    std::string boundary = type.substr(type.find('=') + 1);
    // The first delimiter stands at the very start of the body, the later ones follow a CRLF that
    // is not part of the data, and the closing one ends in two more dashes. The open range 998-
    // becomes 998-999, the two letters "kl".
    EXPECT_EQ(answer->body, "--" + boundary + "\r\nContent-Range: bytes 0-1/1000\r\nContent-Type: audio/mp4\r\n\r\nab" +
                                "\r\n--" + boundary +
                                "\r\nContent-Range: bytes 998-999/1000\r\nContent-Type: audio/mp4\r\n\r\n" +
                                fileBytes.substr(998) + "\r\n--" + boundary + "--\r\n");
    EXPECT_EQ(answer->get_header_value("Content-Length"), std::to_string(answer->body.size()));
}

TEST_F(AudioRouteTest, HeadGetsTheHeadersAlone) {
    // get() sends GET, so the cookie is added by hand here. Content-Length still names the 1000
    // bytes a GET would bring.
    auto answer = client().Head("/audio/downloaded1", {{"Cookie", cookie}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Length"), "1000");
    EXPECT_TRUE(answer->body.empty());
}

TEST_F(AudioRouteTest, StreamsWithoutValidators) {
    auto whole = get("/audio/streamed_01");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, streamBody);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "audio/mp4");
    EXPECT_FALSE(whole->has_header("Last-Modified"));
    EXPECT_FALSE(whole->has_header("ETag"));

    // The first request has read the stream to its end, so this range, 5000 - 100 = 4900 onwards,
    // comes from what the cache holds. The counts below confirm it: one load and one request to
    // the host for both answers.
    auto tail = get("/audio/streamed_01", {{"Range", "bytes=-100"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, streamBody.substr(4900));
    EXPECT_EQ(tail->get_header_value("Content-Range"), "bytes 4900-4999/5000");
    EXPECT_EQ(tail->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(loadCount(), 1);
    EXPECT_EQ(host.requests().size(), 1u);
}

TEST_F(AudioRouteTest, DownloadedSongIsServedFromItsFileEvenWhenCached) {
    // Puts the song in the cache by asking the app directly, past the route and its look in the
    // audio folder. The count of 1 proves that a stream was really loaded, and it must not rise
    // when the route answers.
    ASSERT_TRUE(testing::readWholeStream(*app->requestStream(downloadedID)));
    ASSERT_EQ(loadCount(), 1);
    auto answer = get("/audio/downloaded1");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, fileBytes);
    EXPECT_EQ(loadCount(), 1);
}

// The file stays open between requests; a download replaced or removed
// under its name must not be served from the file that was open.
TEST_F(AudioRouteTest, AReplacedOrRemovedDownloadIsNotServedFromTheOldFile) {
    auto path = app->audioPath(downloadedID);
    ASSERT_EQ(get("/audio/downloaded1")->body, fileBytes);

    // Differs from the old file in both size and content: 1493 bytes, beginning with 'h'. Its last
    // ten bytes are 1483-1492, whereas the old file would give 990-999.
    std::string newer = numbered(1500).substr(7);
    testing::writeFile(path.string() + ".part", newer);
    // Renaming puts a different file under the name in one step, so a handle opened by the first
    // request still reads the old bytes.
    std::filesystem::rename(path.string() + ".part", path);
    auto replaced = get("/audio/downloaded1", {{"Range", "bytes=-10"}});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->body, newer.substr(newer.size() - 10));
    EXPECT_EQ(replaced->get_header_value("Content-Range"), fmt::format("bytes 1483-1492/{}", newer.size()));

    std::filesystem::remove(path);
    // With the file gone the same address falls back to the stream, which costs the first load of
    // this test.
    auto streamed = get("/audio/downloaded1");
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->body, streamBody);
    EXPECT_EQ(loadCount(), 1);
}

// A large file goes out in many sends to a client that takes it slowly.
TEST_F(AudioRouteTest, ALargeFileArrivesWholeAtASlowClient) {
    std::string large = numbered((6 << 20) + 123);
    testing::writeFile(app->audioPath(downloadedID), large);
    httplib::Client slow = client();
    // A receive buffer this small fills quickly, so the server's sends must stop and resume many
    // times before the 6 MiB are through.
    slow.set_socket_options([](socket_t sock) {
        int small = 4096;
        ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
    });
    size_t received = 0;
    bool same = true;
    auto answer = slow.Get("/audio/downloaded1", {{"Cookie", cookie}, {"Range", "bytes=100-"}},
                           [&](const char* data, size_t length) {
                               // Compares each piece at its own place in the file, 100 for the
                               // start of the range plus what came before, without collecting the
                               // body. As the letters repeat every 26 bytes, a lost piece of such
                               // a length would pass here; the total in received catches it.
                               same = same && large.compare(100 + received, length, data, length) == 0;
                               received += length;
                               return true;
                           });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 206);
    EXPECT_EQ(received, large.size() - 100);
    EXPECT_TRUE(same);
}

TEST_F(AudioRouteTest, FailedLoadAnswers502WithItsText) {
    ::testing::internal::CaptureStderr();
    auto answer = get("/audio/failing0001");
    // Ends the capture before the assertions: a failed ASSERT returns from the test and would
    // leave stderr captured for the next one.
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 502);
    EXPECT_EQ(answer->body, "Video unavailable\n");
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_NE(log.find("stream failing0001: Video unavailable"), std::string::npos) << log;
    std::lock_guard lock(mutex);
    EXPECT_EQ(loads, 1) << "one request, one load, however fast it fails";
}

// A player's seek carries a Range header to whatever answer comes: an
// error or a page file is sent whole, never cut to the range or turned into 416.
TEST_F(AudioRouteTest, AnswersOtherThanAudioIgnoreTheRange) {
    ::testing::internal::CaptureStderr();
    struct Case {
        std::string path;
        bool withSession;
        int status;
        std::string body;
    };
    for (const Case& c : {
             Case{"/audio/aaaaaaaaaaa", false, 403, "forbidden"},
             Case{"/audio/short", true, 404, "404 page not found\n"},
             Case{"/audio/failing0001", true, 502, "Video unavailable\n"},
             Case{"/Audio/aaaaaaaaaaa", true, 200, "page file"},
         }) {
        // Each body is longer than three bytes, so a cut would show: "forbidden" would become
        // "bidden" and "page file" would become "e file".
        httplib::Headers headers{{"Range", "bytes=3-"}};
        // Goes through client() because get() adds the cookie each time, and the first case needs
        // a request without a session.
        if (c.withSession) headers.emplace("Cookie", cookie);
        auto answer = client().Get(c.path, headers);
        ASSERT_TRUE(answer) << c.path;
        EXPECT_EQ(answer->status, c.status) << c.path;
        EXPECT_EQ(answer->body, c.body) << c.path;
        EXPECT_FALSE(answer->has_header("Content-Range")) << c.path;
    }
    ::testing::internal::GetCapturedStderr();
}

TEST_F(AudioRouteTest, ClientThatGoesAwayStopsWaitingButTheLoadGoesOn) {
    ::testing::internal::CaptureStderr();
    {
        httplib::Client impatient("127.0.0.1", server->port());
        // Gives up after 200 ms. The gate is still closed then, so the load cannot have finished
        // and the request has to fail.
        impatient.set_read_timeout(0, 200'000);
        EXPECT_FALSE(impatient.Get("/audio/gatedgated1", {{"Cookie", cookie}}));
    }
    // The cache and the load task hold the entry; the request let go of it.
    while (holders("gatedgated1") != 2) std::this_thread::yield();
    // Opened only after the request has let go. Earlier, the load could finish first and there
    // would be no cancelled request to find in the log.
    open.set_value();
    // Joins the load that the first client started, which is why the count stays at 1.
    auto answer = get("/audio/gatedgated1");
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, streamBody);
    EXPECT_EQ(loadCount(), 1);
    EXPECT_NE(log.find("stream gatedgated1: request cancelled"), std::string::npos) << log;
}

// An address without a form gets the host's own bytes; so does one that
// asks for the Matroska form of a stream without an index of its
// fragments, which has none: the bytes under an address never change form
// between an element's requests.
TEST(AudioRoute, AStreamedSongIsServedInTheHostsOwnForm) {
    TempDir home;
    ScopedEnv homeVariable("HOME", home.path().string());
    ScopedEnv authority("MERVO_EXTRA_CA_CERTS", testing::testCertificates().authority.string());
    StreamHost host;
    auto app = NewApp();
    std::string url = host.serve("tone", {.body = testing::fragmentedTone()});
    app->resolve = [&](const std::string&) -> Result<streamSrc> { return streamSrc{url, {}}; };
    httplib::Server server;
    // Mounts the route alone, without the asset server, so no session is needed. The empty inner
    // handler is what the middleware would pass other requests on to.
    server.Get(
        ".*",
        audioRoute(*app->streamCache, app->audioDir).middleware([](const httplib::Request&, httplib::Response&) {}));
    // Binding before the thread starts gives the port at once. The wait below makes sure that
    // stop() is not called on a server that has yet to run.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    httplib::Client client("127.0.0.1", port);
    auto plain = client.Get("/audio/abcdefghijk");
    auto asked = client.Get("/audio/abcdefghijk?form=mka");
    // The server is stopped and its thread joined before any ASSERT can return early, since
    // destroying a thread that is still joinable ends the whole program.
    server.stop();
    serving.join();
    // Walks over pointers because httplib::Result can be moved but not copied, and a braced list
    // copies its elements.
    for (const auto& answer : {&plain, &asked}) {
        ASSERT_TRUE(*answer);
        ASSERT_EQ((*answer)->status, 200);
        EXPECT_EQ((*answer)->get_header_value("Content-Type"), "audio/mp4");
        EXPECT_EQ((*answer)->body, testing::fragmentedTone());
    }
}

// Two minutes of the host's form, sent at 64 KiB/s: the whole takes half
// a minute. Its Matroska form is answered from the front at once, and a
// range at its end by a fetch from the host's last fragment.
TEST_F(AudioRouteTest, TheMatroskaFormIsServedAsItArrivesAndSeeksWithOneFetch) {
    const std::string& tone = testing::indexedTone(120);
    std::string form = testing::matroskaFormOf(tone).value();
    // Offset of the last fragment in the host's own bytes, not in the Matroska form. The route has
    // to translate a position in the one into a fragment of the other.
    std::uint64_t lastFragment = testing::readHostFront(tone).index.subsegments.back().offset;
    {
        std::lock_guard lock(mutex);
        answers["tonetonetwo"] = {.body = tone, .bytesPerSecond = 64 << 10};
    }
    auto started = std::chrono::steady_clock::now();
    auto front = get("/audio/tonetonetwo?form=mka", {{"Range", "bytes=0-99"}});
    ASSERT_TRUE(front);
    EXPECT_EQ(front->status, 206);
    EXPECT_EQ(front->get_header_value("Content-Type"), "audio/x-matroska");
    // The full size of the converted form is known with the first answer, long before the stream
    // has arrived.
    EXPECT_EQ(front->get_header_value("Content-Range"), fmt::format("bytes 0-99/{}", form.size()));
    EXPECT_EQ(front->body, form.substr(0, 100));

    auto end = get("/audio/tonetonetwo?form=mka", {{"Range", fmt::format("bytes={}-", form.size() - 5000)}});
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 206);
    EXPECT_EQ(end->body, form.substr(form.size() - 5000));
    // Both answers within 10 seconds rule out waiting for the whole stream, which takes about
    // thirty.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    auto requests = host.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first request is the load itself. The second starts exactly at the last fragment, so
    // nothing before it is fetched again.
    EXPECT_EQ(requests[1].find("Range")->second, fmt::format("bytes={}-", lastFragment));

    // The size is one past the last valid position, so the range is refused against the size of
    // the Matroska form, not that of the host's bytes.
    auto beyond = get("/audio/tonetonetwo?form=mka", {{"Range", fmt::format("bytes={}-", form.size())}});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->status, 416);
    EXPECT_EQ(beyond->get_header_value("Content-Range"), fmt::format("bytes */{}", form.size()));
}

// The host sends 8 MiB at 512 KiB/s: the whole would take 16 seconds.
TEST_F(AudioRouteTest, ServesWhatHasArrivedAndFetchesAFarRangeOfItsOwn) {
    std::string slowBody = numbered(8 << 20);
    {
        std::lock_guard lock(mutex);
        answers["slowslow001"] = {.body = slowBody, .bytesPerSecond = 512 << 10};
    }
    auto started = std::chrono::steady_clock::now();
    auto head = get("/audio/slowslow001", {{"Range", "bytes=0-99"}});
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 206);
    EXPECT_EQ(head->body, slowBody.substr(0, 100));
    EXPECT_EQ(head->get_header_value("Content-Range"), "bytes 0-99/8388608");

    // At 524288 bytes a second the running load would reach byte 7000000 only after about 13
    // seconds. An answer within 8 must therefore come from a fetch of its own.
    auto far = get("/audio/slowslow001", {{"Range", "bytes=7000000-7000099"}});
    ASSERT_TRUE(far);
    EXPECT_EQ(far->status, 206);
    EXPECT_EQ(far->body, slowBody.substr(7000000, 100));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    auto requests = host.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("Range")->second, "bytes=0-");
    // The second fetch begins at the range asked for but is left open at the end, although the
    // client wanted just 100 bytes.
    EXPECT_EQ(requests[1].find("Range")->second, "bytes=7000000-");
}

}  // namespace
}  // namespace mervo
