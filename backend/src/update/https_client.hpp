#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace mervo {

// The update's own small HTTPS client (GET only). Certificates are checked
// against the system's store plus the PEM file in MERVO_EXTRA_CA_CERTS;
// only HTTPS is spoken, also after a redirect; at most 10 redirects.

struct HttpsAnswer {
    long status = 0;
    std::string reason;  // as the server sent it, else the standard phrase

    // "404 Not Found"
    std::string statusLine() const;
};

// Takes the body of a 200 answer piece by piece; an error ends the transfer
// and becomes the request's error.
using BodySink = std::function<Status(std::string_view piece)>;

// One GET whose whole exchange, body included, must end within the limit.
// The bodies of other answers than 200 are dropped.
Result<HttpsAnswer> httpsGet(const std::string& address, std::chrono::milliseconds limit, const BodySink& sink);

// The standard reason phrase of a status code, "" when unknown.
std::string_view reasonPhrase(long status);

}  // namespace mervo
