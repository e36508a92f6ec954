#pragma once

#include <string>
#include <string_view>

namespace mervo {

// Pure checks the server applies before it does anything for a request.

// The Host header names this server: "127.0.0.1:<port>" or "localhost:<port>".
bool isOwnHost(std::string_view host, int port);

// An Origin header is acceptable when absent or naming this server's origin.
bool isOwnOrigin(std::string_view origin, int port);

// Compares ASCII letters without regard to case, as HTTP compares header
// names, range units and the like.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Compares secrets in time independent of where they first differ.
bool equalSecrets(std::string_view a, std::string_view b);

// The value of one cookie of a Cookie header, "" when absent.
std::string cookieValue(std::string_view cookieHeader, std::string_view name);

// 128 random bits as 32 hex digits.
std::string randomToken();

// The content type for a file name, by its extension.
std::string_view contentTypeFor(std::string_view path);

}  // namespace mervo
