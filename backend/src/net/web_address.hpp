#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mervo {

// A web address taken apart: "scheme://host:port/path?query". Only the
// parts an HTTP client needs; user names and fragments are dropped.
struct WebAddress {
    std::string scheme;     // in lower case
    std::string authority;  // "host" or "host:port", as written
    std::string host;       // without the brackets of an IPv6 literal
    int port = 0;           // 0 when the address names none
    std::string path;       // "/" when the address has none
    std::string query;      // without its "?"; empty when absent

    // What a request line asks for: the path and the query.
    std::string target() const { return query.empty() ? path : path + "?" + query; }
};

// Nullopt unless the text is an absolute address with a host: a scheme of
// letters, digits, "+", "-" and "."; "//"; a host; an optional port of
// 1 to 65535; and no white space or control characters anywhere.
std::optional<WebAddress> parseWebAddress(std::string_view text);

// The address a redirect's Location leads to, read relative to the address
// that answered (RFC 3986 reference resolution); nullopt when the result is
// not a usable address.
std::optional<std::string> resolveReference(std::string_view base, std::string_view reference);

}  // namespace mervo
