#include <cerrno>
#include <chrono>
#include <cstdio>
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
#include "server/content_serving.hpp"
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

bool dueForUseMark(std::filesystem::file_time_type modified) {
    return std::filesystem::file_time_type::clock::now() - modified >= useMarkInterval;
}

using File = std::shared_ptr<std::FILE>;

// The standard answer for a file that cannot be opened.
void answerOpenFailure(httplib::Response& response, int error) {
    if (error == ENOENT || error == ENOTDIR) return answerPlainText(response, 404, "404 page not found");
    if (error == EACCES || error == EPERM) return answerPlainText(response, 403, "403 Forbidden");
    answerPlainText(response, 500, "500 Internal Server Error");
}

bool writeFileSlice(std::FILE* file, std::uint64_t offset, std::uint64_t length, httplib::DataSink& sink) {
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
    char buffer[64 * 1024];
    while (length > 0) {
        size_t wanted = static_cast<size_t>(std::min<std::uint64_t>(length, sizeof buffer));
        size_t got = std::fread(buffer, 1, wanted, file);
        if (got == 0 || !sink.write(buffer, got)) return false;
        length -= got;
    }
    return true;
}

std::int64_t unixSeconds(std::filesystem::file_time_type time) {
    auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::floor<std::chrono::seconds>(system).time_since_epoch().count();
}

void serveFile(const httplib::Request& request, httplib::Response& response, const std::filesystem::path& path) {
    File file(openCFile(path, "rb"), [](std::FILE* f) {
        if (f) std::fclose(f);
    });
    if (!file) return answerOpenFailure(response, errno);
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    auto modified = error ? std::filesystem::file_time_type() : std::filesystem::last_write_time(path, error);
    if (error) return answerPlainText(response, 500, "500 Internal Server Error");
    serveContent(request, response,
                 {.contentType = std::string(audioContentType),
                  .size = size,
                  .write = [file](std::uint64_t offset, std::uint64_t length,
                                  httplib::DataSink& sink) { return writeFileSlice(file.get(), offset, length, sink); },
                  .modified = unixSeconds(modified)});
}

}  // namespace

HttpHandler App::audioMiddleware(HttpHandler next) {
    return [this, next = std::move(next)](const httplib::Request& request, httplib::Response& response) {
        if (startsWith(request.path, audioPrefix)) return serveAudio(request, response);
        next(request, response);
    };
}

void App::serveAudio(const httplib::Request& request, httplib::Response& response) {
    std::string_view path = request.path;
    if (!startsWith(path, audioPrefix) || !isVideoID(path.substr(audioPrefix.size()))) {
        return answerPlainText(response, 404, "404 page not found");
    }
    std::string id(path.substr(audioPrefix.size()));
    std::filesystem::path file = audioPath(id);
    std::error_code error;
    auto fileStatus = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(fileStatus)) return serveStream(request, response, id);
    auto modified = std::filesystem::last_write_time(file, error);
    if (!error && dueForUseMark(modified)) (void)touchFile(file);
    serveFile(request, response, file);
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
