/*
 * Answers a request from one planned decision: serveContent gives the request's conditional and
 * range headers to planContent, then sets status and headers by the kind of plan that comes back.
 * Answers with content pass a list of texts and slices to setPieces, which registers a provider
 * for the library to pull the body from. The provider turns an offset in the body into an offset
 * in the content and hands it to the content's own writer.
 */
#include "server/content_serving.hpp"

#include <memory>
#include <random>

#include <fmt/format.h>
#include <httplib.h>

#include "server/byte_ranges.hpp"
#include "server/plain_text.hpp"

namespace mervo {

namespace {

// Each thread seeds its own generator once, so no lock is needed; zero padding keeps the result at
// 32 hex digits.
std::string randomBoundary() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    return fmt::format("{:016x}{:016x}", random(), random());
}

// Serves the pieces as one body: our own texts and slices of the content.
using ContentWriter = decltype(ServedContent::write);

void setPieces(httplib::Response& response, const std::string& contentType, std::vector<BodyPiece> pieces,
               ContentWriter write) {
    std::uint64_t total = 0;
    for (const BodyPiece& piece : pieces) total += piece.length();
    // The library calls the provider after the handler has returned, and std::function needs a
    // copyable callable, so copies share one list.
    auto shared = std::make_shared<std::vector<BodyPiece>>(std::move(pieces));
    response.set_content_provider(
        total, contentType, [shared, write = std::move(write)](size_t offset, size_t length, httplib::DataSink& sink) {
            // Finds the piece that holds offset and writes from there to its end.
            std::uint64_t pieceStart = 0;
            // Each call writes from one piece at most, and the library asks again from where it
            // ended. With pieces of 50, 100 and 20 bytes, offset 60 lies in the second: within is
            // 10, and at most 90 bytes go out.
            for (const BodyPiece& piece : *shared) {
                std::uint64_t pieceEnd = pieceStart + piece.length();
                if (offset < pieceEnd) {
                    std::uint64_t within = offset - pieceStart;
                    std::uint64_t count = std::min<std::uint64_t>(piece.length() - within, length);
                    if (piece.slice) return write(piece.slice->start + within, count, sink);
                    return sink.write(piece.text.data() + within, count);
                }
                pieceStart = pieceEnd;
            }
            return false;
        });
}

Conditions conditionsOf(const httplib::Request& request) {
    return {request.method, request.get_header_value("If-Match"), request.get_header_value("If-Unmodified-Since"),
            request.get_header_value("If-None-Match"), request.get_header_value("If-Modified-Since")};
}

}  // namespace

void serveContent(const httplib::Request& request, httplib::Response& response, ServedContent content) {
    response.set_header("Accept-Ranges", "bytes");
    if (content.modified) response.set_header("Last-Modified", formatHttpDate(*content.modified));
    ContentPlan plan = planContent(conditionsOf(request), request.get_header_value("Range"),
                                   request.get_header_value("If-Range"), content.size, content.modified);
    // Stays valid through the calls below, which move only content.write.
    const std::string& type = content.contentType;
    switch (plan.kind) {
        case ContentPlan::Kind::notModified: response.status = 304; return;
        case ContentPlan::Kind::failed: response.status = 412; return;
        case ContentPlan::Kind::unsatisfiable:
            response.set_header("Content-Range", fmt::format("bytes */{}", content.size));
            return answerPlainText(response, 416, "invalid range: failed to overlap");
        case ContentPlan::Kind::whole:
            response.status = 200;
            if (content.size == 0) return response.set_content("", content.contentType);
            return setPieces(response, type, {{"", ByteRange{0, content.size}}}, std::move(content.write));
        case ContentPlan::Kind::partial: break;
    }
    response.status = 206;
    if (plan.ranges.size() == 1) {
        response.set_header("Content-Range", contentRange(plan.ranges[0], content.size));
        return setPieces(response, type, {{"", plan.ranges[0]}}, std::move(content.write));
    }
    // The pieces and the Content-Type header must carry the same boundary, or the client can't
    // split the parts.
    std::string boundary = randomBoundary();
    auto pieces = multipartPieces(plan.ranges, type, content.size, boundary);
    setPieces(response, "multipart/byteranges; boundary=" + boundary, std::move(pieces), std::move(content.write));
}

}  // namespace mervo
