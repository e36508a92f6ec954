/*
 * Holds the half of the HTTP client that does not depend on the platform. Both get overloads hand
 * exchange a reader that decides, piece by piece, whether to keep the body, pass it on or stop,
 * and then build the response from the head that exchange gives back. A reader that answers false
 * ends the exchange as a success; a reader's error becomes the exchange's error.
 */
#include "net/http_client.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/text.hpp"

namespace mervo {

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

Result<HttpResponse> HttpClient::get(const HttpGet& request) const {
    std::string body;
    bool reserved = false;
    auto head = exchange(request, [&](const Head& answer, std::string_view piece) -> Result<bool> {
        // Checked on the first piece already, so nothing is reserved or kept for an answer outside
        // 200 to 299.
        if (request.successBodyOnly && (answer.status < 200 || answer.status >= 300)) return false;
        if (!reserved) {
            // One allocation of the announced size instead of repeated
            // doubling; the announcement is trusted no further than the limit.
            reserved = true;
            if (answer.contentLength)
                body.reserve(std::min<std::uint64_t>(*answer.contentLength, request.maxBodyBytes));
        }
        // Cannot wrap below zero, because the body never grows past maxBodyBytes. With a limit of
        // 10 and 8 bytes held, room is 2: a piece of 5 adds 2 bytes and stops the reading. A piece
        // that fills the room exactly stops it too, without waiting for another.
        size_t room = request.maxBodyBytes - body.size();
        body.append(piece.substr(0, room));
        return piece.size() < room;
    });
    if (!head) return std::unexpected(head.error());
    return HttpResponse{head->status, std::move(head->reason), std::move(body)};
}

Result<HttpResponse> HttpClient::get(const HttpGet& request, const BodySink& sink) const {
    auto head = exchange(request, [&](const Head& answer, std::string_view piece) -> Result<bool> {
        // Stricter than a 2xx check: a 206 answer's body does not reach the sink either, so the
        // caller must look at the status.
        if (answer.status != 200) return false;
        if (auto taken = sink(piece); !taken) return std::unexpected(taken.error());
        return true;
    });
    if (!head) return std::unexpected(head.error());
    return HttpResponse{head->status, std::move(head->reason), {}};
}

std::string HttpResponse::statusLine() const {
    std::string_view phrase = reason.empty() ? reasonPhrase(status) : std::string_view(reason);
    // A code with neither a reason nor a known phrase stands alone, as in "599", without a
    // trailing space.
    return phrase.empty() ? fmt::format("{}", status) : fmt::format("{} {}", status, phrase);
}

std::unexpected<Error> stalled(std::string_view url, std::chrono::milliseconds stallLimit) {
    return fail(fmt::format("Get \"{}\": no data came for {}", url, formatDuration(stallLimit)));
}

std::string_view reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 410: return "Gone";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

}  // namespace mervo
