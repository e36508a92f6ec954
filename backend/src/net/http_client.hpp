#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace mervo {

// How a client talks HTTPS. Fixed at construction, so tests make clients
// with short limits instead of waiting out the real ones.
struct HttpClientOptions {
    // Covers the whole exchange: connecting, redirects, waiting for the
    // answer and reading the body.
    std::chrono::milliseconds timeLimit{std::chrono::seconds(60)};
    long maxRedirects = 10;
    // A PEM file of certificate authorities trusted besides the system's
    // store; "" for the system's store alone.
    std::string extraCACertsFile;
};

struct HttpGet {
    std::string url;
    // Sent as given, replacing the client's own value of the same name.
    std::vector<std::pair<std::string, std::string>> headers;
    // Reading stops once the body holds this many bytes; the rest is never read.
    std::size_t maxBodyBytes = std::numeric_limits<std::size_t>::max();
};

struct HttpResponse {
    int status = 0;
    std::string statusText;  // code and reason phrase: "403 Forbidden"
    std::string body;
};

// An HTTPS client for GET requests: follows redirects, keeps no cookies,
// verifies peers against the system's certificate store plus the optional
// extra file. Safe to share between threads: each exchange has its own
// connection state.
class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});

    // Any status is an answer; only a transport failure (including the time
    // limit striking) is an error, worded like 'Get "<url>": <reason>'.
    Result<HttpResponse> get(const HttpGet& request) const;

    const HttpClientOptions& options() const { return options_; }

private:
    HttpClientOptions options_;
};

// The standard reason phrase of a status code, "" when unknown.
std::string_view reasonPhrase(int status);

}  // namespace mervo
