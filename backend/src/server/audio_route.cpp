#include "server/audio_route.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <httplib.h>

#include "core/constants.hpp"
#include "core/text.hpp"
#include "platform/connection_watch.hpp"
#include "platform/file_times.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/open_file.hpp"
#include "server/content_serving.hpp"
#include "server/guarded_server.hpp"
#include "server/open_file_cache.hpp"
#include "stream/stream_cache.hpp"

namespace mervo {

namespace {

constexpr std::string_view audioPrefix = "/audio/";

// Trimming removes the songs used longest ago first, so serving a song marks
// it used by moving its modification time on. That time is also the
// answer's Last-Modified, against which the player's later range requests
// (If-Range) and conditional requests are judged: moved on every request, it
// would void them within a song and have the whole file sent again. Moved
// at most this often, it holds through a playback and still tells trimming
// which songs were played lately.
constexpr auto useMarkInterval = std::chrono::minutes(10);

bool dueForUseMark(std::chrono::system_clock::time_point modified) {
    return std::chrono::system_clock::now() - modified >= useMarkInterval;
}

// The standard answer for a file that cannot be opened.
void answerOpenFailure(httplib::Response& response, std::error_code error) {
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        return answerPlainText(response, 404, "404 page not found");
    }
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return answerPlainText(response, 403, "403 Forbidden");
    }
    answerPlainText(response, 500, "500 Internal Server Error");
}

std::int64_t unixSeconds(std::chrono::system_clock::time_point time) {
    return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
}

// Each range goes from the open file straight to the connection.
void serveFile(const httplib::Request& request, httplib::Response& response, const ServedFile& served) {
    serveContent(request, response,
                 {.contentType = std::string(audioContentType),
                  .size = served.stamp.size,
                  .write = [file = served.file](std::uint64_t offset, std::uint64_t length,
                                                httplib::DataSink& sink) {
                      return GuardedServer::sendFileSlice(sink, *file, offset, length);
                  },
                  .modified = unixSeconds(served.stamp.modified)});
}

// The song's file, its use marked now and then; a failure says whether
// the song has a file at all.
std::expected<ServedFile, FileFailure> openSong(OpenFileCache& files, const std::filesystem::path& file) {
    auto served = files.open(file);
    if (served && dueForUseMark(served->stamp.modified) && touchFile(file)) served = files.open(file);
    return served;
}

// The id of an audio path; nullopt for a path that is not one.
std::optional<std::string> audioID(std::string_view path) {
    if (!startsWith(path, audioPrefix) || !isVideoID(path.substr(audioPrefix.size()))) return std::nullopt;
    return std::string(path.substr(audioPrefix.size()));
}

void serveStream(App& app, const httplib::Request& request, httplib::Response& response, const std::string& id) {
    std::shared_ptr<streamEntry> entry = app.requestStream(id);
    // Watching the client costs a thread, worth it only while a load runs.
    std::optional<ConnectionWatch> watch;
    if (!entry->ready()) watch.emplace(request.local_port, request.remote_addr, request.remote_port);
    auto data = entry->wait(watch ? watch->closed() : std::stop_token());
    if (!data) {
        logf("stream {}: {}", id, data.error().message());
        return answerPlainText(response, 502, data.error().message());
    }
    std::shared_ptr<const std::string> bytes = std::move(*data);
    serveContent(request, response,
                 {.contentType = std::string(audioContentType),
                  .size = bytes->size(),
                  .write = [bytes](std::uint64_t offset, std::uint64_t length, httplib::DataSink& sink) {
                      return sink.write(bytes->data() + offset, length);
                  }});
}

void serveAudio(App& app, OpenFileCache& files, const httplib::Request& request, httplib::Response& response) {
    auto id = audioID(request.path);
    if (!id) return answerPlainText(response, 404, "404 page not found");
    auto served = openSong(files, app.audioPath(*id));
    if (served) return serveFile(request, response, *served);
    // A song without a file of its own is streamed.
    if (served.error().step == FileFailure::Step::status) return serveStream(app, request, response, *id);
    answerOpenFailure(response, served.error().error);
}

// A song's file, or its stream once loaded. A stream not yet asked for, still
// loading, or failed is the middleware's: it starts or waits for the load,
// watching the client, and answers its error.
std::optional<QuickContent> readyAudio(App& app, OpenFileCache& files, std::string_view path) {
    auto id = audioID(path);
    if (!id) return std::nullopt;
    auto served = openSong(files, app.audioPath(*id));
    if (served) {
        return QuickContent{.contentType = audioContentType,
                            .size = served->stamp.size,
                            .modified = unixSeconds(served->stamp.modified),
                            .file = std::move(served->file)};
    }
    if (served.error().step != FileFailure::Step::status) return std::nullopt;
    // Only a loaded stream: starting a load here and again in the
    // middleware would run a quickly failing load twice.
    std::shared_ptr<const std::string> bytes = app.loadedStream(*id);
    if (!bytes) return std::nullopt;
    return QuickContent{.contentType = audioContentType, .size = bytes->size(), .bytes = std::move(bytes)};
}

HttpHandler audioBefore(App& app, std::shared_ptr<OpenFileCache> files, HttpHandler next) {
    return [&app, files = std::move(files), next = std::move(next)](const httplib::Request& request,
                                                                    httplib::Response& response) {
        if (startsWith(request.path, audioPrefix)) return serveAudio(app, *files, request, response);
        next(request, response);
    };
}

}  // namespace

AudioRoute audioRoute(App& app) {
    auto files = std::make_shared<OpenFileCache>(namesOutliveOpenFiles() ? 16 : 0);
    return {.middleware = [&app, files](HttpHandler next) { return audioBefore(app, files, std::move(next)); },
            .quickContent = [&app, files](std::string_view path) { return readyAudio(app, *files, path); }};
}

}  // namespace mervo
