#include <chrono>
#include <memory>
#include <optional>

#include <httplib.h>

#include "app/app.hpp"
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

}  // namespace

HttpHandler App::audioMiddleware(HttpHandler next) {
    auto files = std::make_shared<OpenFileCache>(namesOutliveOpenFiles() ? 16 : 0);
    return [this, files, next = std::move(next)](const httplib::Request& request, httplib::Response& response) {
        if (startsWith(request.path, audioPrefix)) return serveAudio(*files, request, response);
        next(request, response);
    };
}

void App::serveAudio(OpenFileCache& files, const httplib::Request& request, httplib::Response& response) {
    std::string_view path = request.path;
    if (!startsWith(path, audioPrefix) || !isVideoID(path.substr(audioPrefix.size()))) {
        return answerPlainText(response, 404, "404 page not found");
    }
    std::string id(path.substr(audioPrefix.size()));
    std::filesystem::path file = audioPath(id);
    auto served = files.open(file);
    if (served && dueForUseMark(served->stamp.modified) && touchFile(file)) served = files.open(file);
    if (served) return serveFile(request, response, *served);
    // A song without a file of its own is streamed.
    if (served.error().step == FileFailure::Step::status) return serveStream(request, response, id);
    answerOpenFailure(response, served.error().error);
}

void App::serveStream(const httplib::Request& request, httplib::Response& response, const std::string& id) {
    std::shared_ptr<streamEntry> entry = requestStream(id);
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

}  // namespace mervo
