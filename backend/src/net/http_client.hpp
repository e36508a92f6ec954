#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace mervo {

// How a client talks HTTP. Fixed at construction, so tests make clients
// with short limits instead of waiting out the real ones.
struct HttpClientOptions {
    // Covers the whole exchange: connecting, redirects, waiting for the
    // answer and reading the body.
    std::chrono::milliseconds timeLimit{std::chrono::seconds(60)};
    // When set, replaces timeLimit: the exchange ends only when no byte has
    // come for this long (connecting and waiting for the answer included),
    // so a long body that keeps coming is read to its end however slowly.
    std::optional<std::chrono::milliseconds> stallLimit;
    int maxRedirects = 10;
    // Refuses plain http, also where a redirect leads.
    bool httpsOnly = false;
    // A PEM file of certificate authorities trusted besides the system's
    // store; "" for the system's store alone. Only the libcurl client reads
    // it: on Windows an extra authority must be added to the system's store.
    std::string extraCACertsFile;
    // Sent as User-Agent unless the request names its own; "" sends none.
    std::string userAgent;
};

struct HttpGet {
    std::string url;
    // Sent as given, replacing the client's own value of the same name.
    std::vector<std::pair<std::string, std::string>> headers;
    // Reading stops once the body holds this many bytes; the rest is never read.
    std::size_t maxBodyBytes = std::numeric_limits<std::size_t>::max();
    // Reads the body of a 2xx answer only: any other answer ends as soon as
    // its status is known, with an empty body, however much it announced.
    bool successBodyOnly = false;
};

struct HttpResponse {
    int status = 0;
    std::string reason;  // as the server sent it; HTTP/2 sends none
    std::string body;

    // "404 Not Found": the server's reason, else the standard phrase.
    std::string statusLine() const;
};

// Takes a body piece by piece as it arrives; an error ends the exchange and
// becomes its error, unchanged.
using BodySink = std::function<Status(std::string_view piece)>;

// An HTTP(S) client for GET requests: follows redirects, keeps no cookies,
// verifies peers against the system's certificate store (plus the optional
// extra file). libcurl on Linux, WinHTTP on Windows. Safe to share between
// threads: each exchange has its own connection state.
class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});

    // The final answer with its body in memory. Any status is an answer;
    // only a transport failure (including the time limit striking) is an
    // error, worded like 'Get "<url>": <reason>'.
    Result<HttpResponse> get(const HttpGet& request) const;

    // The same, but the body of a 200 answer goes to the sink as it arrives
    // (the response's body stays empty); other answers' bodies are dropped.
    Result<HttpResponse> get(const HttpGet& request, const BodySink& sink) const;

    const HttpClientOptions& options() const { return options_; }

    // What an exchange knows before its body: the final answer's status
    // line, the length it announced and its Content-Range ("" when none).
    struct Head {
        int status = 0;
        std::string reason;
        std::optional<std::uint64_t> contentLength;
        std::string contentRange;
    };
    // Takes each piece of the body: true to go on reading, false when
    // enough has been read (the exchange still succeeds), or an error.
    using BodyReader = std::function<Result<bool>(const Head& head, std::string_view piece)>;

    // The final answer's body, of any status, handed to the reader piece by
    // piece as it arrives, nothing of it kept; the head once the exchange
    // has ended. The platform's half of every exchange.
    Result<Head> exchange(const HttpGet& request, const BodyReader& reader) const;

private:
    HttpClientOptions options_;
};

// The error of an exchange that the stall limit ended: 'Get "<url>": no
// data came for 20s'.
std::unexpected<Error> stalled(std::string_view url, std::chrono::milliseconds stallLimit);

// The standard reason phrase of a status code, "" when unknown.
std::string_view reasonPhrase(int status);

}  // namespace mervo
