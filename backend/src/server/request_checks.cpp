/*
 * Small stateless checks and lookups on the text of a request: whom it addresses, which cookie it
 * carries, what type its path has. Apart from randomToken, each result depends on the arguments
 * alone. The views passed in are only read during the call.
 */
#include "server/request_checks.hpp"

#include <algorithm>
#include <array>
#include <random>

#include <fmt/format.h>

#include "core/text.hpp"

namespace mervo {

// The port is part of the comparison: for port 8080, "localhost:8080" passes, and "localhost" or
// "localhost:80" doesn't.
bool isOwnHost(std::string_view host, int port) {
    return host == fmt::format("127.0.0.1:{}", port) || host == fmt::format("localhost:{}", port);
}

bool isOwnOrigin(std::string_view origin, int port) {
    return origin.empty() || origin == fmt::format("http://127.0.0.1:{}", port) ||
           origin == fmt::format("http://localhost:{}", port);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The sizes are compared first, so std::equal can't read past the end of b. Bytes outside A to
    // Z must match exactly.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool equalSecrets(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Gathers every differing bit instead of returning at the first one, so the loop runs its
        // full length for any two values of equal size.
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// The first cookie of that name wins. The pair is cut at its first '=', so "a=1; t=x=y" gives
// "x=y" for "t". A cookie with an empty value can't be told from an absent one.
std::string cookieValue(std::string_view cookieHeader, std::string_view name) {
    for (std::string_view pair : splitAll(cookieHeader, ';')) {
        pair = trimSpace(pair);
        size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            return std::string(pair.substr(equals + 1));
        }
    }
    return {};
}

std::string randomToken() {
    std::random_device device;
    std::array<unsigned int, 4> words{};
    for (auto& word : words) word = device();
    // The zero padding keeps each word at eight digits; without it a small word would shorten the
    // token.
    return fmt::format("{:08x}{:08x}{:08x}{:08x}", words[0], words[1], words[2], words[3]);
}

std::string_view contentTypeFor(std::string_view path) {
    struct Row {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr Row types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain; charset=utf-8"},
        {".webmanifest", "application/manifest+json"},
    };
    for (const Row& row : types) {
        // Compares the whole ending, dot included, so "data.json" isn't taken for ".js". The type
        // returned is a view of a string literal and stays valid.
        if (path.size() >= row.extension.size() && path.substr(path.size() - row.extension.size()) == row.extension) {
            return row.type;
        }
    }
    return "application/octet-stream";
}

}  // namespace mervo
