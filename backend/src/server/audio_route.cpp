#include "server/audio_route.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <httplib.h>

#include "core/constants.hpp"
#include "core/text.hpp"
#include "offline/song_files.hpp"
#include "platform/connection_watch.hpp"
#include "platform/file_times.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/open_file.hpp"
#include "server/content_serving.hpp"
#include "server/guarded_server.hpp"
#include "server/open_file_cache.hpp"
#include "stream/matroska_view.hpp"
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
                  .write =
                      [file = served.file](std::uint64_t offset, std::uint64_t length, httplib::DataSink& sink) {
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

// How much of a stream one answer reads from the disk at a time: the
// memory an answer holds, whatever the song's length.
constexpr std::size_t streamSliceBytes = 64 << 10;

// Sends the bytes as they arrive; false when the client went away or the
// stream failed, which ends the answer early.
bool sendArriving(streamEntry& entry, const std::string& id, std::stop_token cancel, std::uint64_t offset,
                  std::uint64_t length, httplib::DataSink& sink) {
    std::vector<char> buffer(std::min<std::uint64_t>(length, streamSliceBytes));
    while (length > 0) {
        auto got = entry.read(offset, std::span(buffer).first(std::min<std::uint64_t>(length, buffer.size())), cancel);
        if (!got || *got == 0) {
            if (!got) logf("stream {}: {}", id, got.error().message());
            return false;
        }
        if (!sink.write(buffer.data(), *got)) return false;
        offset += *got;
        length -= *got;
    }
    return true;
}

// The form an element asks for with "?form=mka": an engine that cannot
// seek in the host's form while it streams gets it, for the whole of its
// playback. A stream without an index of its fragments has no such form
// and is served as the host sent it, to every element alike.
constexpr std::string_view matroskaForm = "mka";
constexpr std::string_view matroskaQuery = "?form=mka";

void serveMatroska(const httplib::Request& request, httplib::Response& response, std::shared_ptr<streamEntry> entry,
                   MatroskaView view, std::shared_ptr<ConnectionWatch> watch, const std::string& id) {
    std::uint64_t length = view.length();
    serveContent(
        request, response,
        {.contentType = std::string(matroskaContentType),
         .size = length,
         .write = [entry = std::move(entry), view = std::make_shared<const MatroskaView>(std::move(view)),
                   watch = std::move(watch), id](std::uint64_t offset, std::uint64_t size, httplib::DataSink& sink) {
             std::stop_token cancel = watch ? watch->closed() : std::stop_token();
             auto sent = view->write(
                 *entry, offset, size, [&](std::string_view bytes) { return sink.write(bytes.data(), bytes.size()); },
                 cancel);
             if (!sent && !cancel.stop_requested()) logf("stream {}: {}", id, sent.error().message());
             return sent.has_value();
         }});
}

void serveStream(StreamCache& streams, const httplib::Request& request, httplib::Response& response,
                 const std::string& id) {
    std::shared_ptr<streamEntry> entry = streams.request(id);
    // Watching the client costs a thread, worth it only while bytes are
    // still to come.
    std::shared_ptr<ConnectionWatch> watch;
    if (!entry->complete()) {
        watch = std::make_shared<ConnectionWatch>(request.local_port, request.remote_addr, request.remote_port);
    }
    std::stop_token cancel = watch ? watch->closed() : std::stop_token();
    auto length = entry->waitForLength(cancel);
    if (!length) {
        logf("stream {}: {}", id, length.error().message());
        return answerPlainText(response, 502, length.error().message());
    }
    streams.keepWithinDisk();
    if (request.get_param_value("form") == matroskaForm) {
        auto view = MatroskaView::open(*entry, cancel);
        if (!view) {
            logf("stream {}: {}", id, view.error().message());
            return answerPlainText(response, 502, view.error().message());
        }
        if (*view) return serveMatroska(request, response, entry, std::move(**view), watch, id);
    }
    serveContent(
        request, response,
        {.contentType = std::string(audioContentType),
         .size = *length,
         .write = [entry, watch, cancel, id](std::uint64_t offset, std::uint64_t size, httplib::DataSink& sink) {
             return sendArriving(*entry, id, cancel, offset, size, sink);
         }});
}

// Where the route finds songs, and the files it holds open.
struct AudioSources {
    // Files are kept open between requests only where that keeps no name taken.
    AudioSources(StreamCache& streams, std::filesystem::path audioFolder)
        : streams(streams), audioFolder(std::move(audioFolder)), files(namesOutliveOpenFiles() ? 16 : 0) {}

    StreamCache& streams;
    std::filesystem::path audioFolder;
    OpenFileCache files;
};

void serveAudio(AudioSources& sources, const httplib::Request& request, httplib::Response& response) {
    auto id = audioID(request.path);
    if (!id) return answerPlainText(response, 404, "404 page not found");
    auto served = openSong(sources.files, songPath(sources.audioFolder, *id));
    if (served) return serveFile(request, response, *served);
    // A song without a file of its own is streamed.
    if (served.error().step == FileFailure::Step::status) return serveStream(sources.streams, request, response, *id);
    answerOpenFailure(response, served.error().error);
}

// A song's file, or its stream in the host's form once wholly on disk. A
// stream not yet asked for, still arriving, failed or asked for in another
// form is the middleware's: it starts or waits for the load, watching the
// client, and answers its error.
std::optional<QuickContent> readyAudio(AudioSources& sources, std::string_view target) {
    // The one query the page sends asks a stream's form; a song's own file
    // is the same whatever it asks.
    std::string_view path = target.substr(0, target.find('?'));
    std::string_view query = target.substr(path.size());
    bool asksMatroska = query == matroskaQuery;
    if (!query.empty() && !asksMatroska) return std::nullopt;
    auto id = audioID(path);
    if (!id) return std::nullopt;
    auto served = openSong(sources.files, songPath(sources.audioFolder, *id));
    if (served) {
        return QuickContent{.contentType = audioContentType,
                            .size = served->stamp.size,
                            .modified = unixSeconds(served->stamp.modified),
                            .file = std::move(served->file)};
    }
    if (served.error().step != FileFailure::Step::status || asksMatroska) return std::nullopt;
    // Only a stream wholly on disk: starting a load here and again in the
    // middleware would run a quickly failing load twice.
    std::shared_ptr<streamEntry> entry = sources.streams.complete(*id);
    if (!entry) return std::nullopt;
    auto file = OpenFile::open(entry->file());
    if (!file) return std::nullopt;
    return QuickContent{.contentType = audioContentType, .size = *entry->knownLength(), .file = std::move(*file)};
}

HttpHandler audioBefore(std::shared_ptr<AudioSources> sources, HttpHandler next) {
    return [sources = std::move(sources), next = std::move(next)](const httplib::Request& request,
                                                                  httplib::Response& response) {
        if (startsWith(request.path, audioPrefix)) return serveAudio(*sources, request, response);
        next(request, response);
    };
}

}  // namespace

AudioRoute audioRoute(StreamCache& streams, const std::filesystem::path& audioFolder) {
    auto sources = std::make_shared<AudioSources>(streams, audioFolder);
    return {.middleware = [sources](HttpHandler next) { return audioBefore(sources, std::move(next)); },
            .quickContent = [sources](std::string_view path) { return readyAudio(*sources, path); }};
}

}  // namespace mervo
