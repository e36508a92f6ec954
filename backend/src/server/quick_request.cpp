#include "server/quick_request.hpp"

#include <array>
#include <bitset>
#include <utility>

#include "core/text.hpp"
#include "server/request_checks.hpp"

namespace mervo {

namespace {

constexpr std::string_view requestLinePrefix = "GET ";
constexpr std::string_view requestLineSuffix = " HTTP/1.1";

// Headers that make a request more than a plain GET.
constexpr std::array<std::string_view, 4> unplainHeaders = {"Content-Length", "Transfer-Encoding", "Expect", "Upgrade"};

bool validName(std::string_view name) { return !name.empty() && name.find_first_of(" \t") == std::string_view::npos; }

using Field = std::string_view QuickRequest::*;

constexpr std::array<std::pair<std::string_view, Field>, 8> fields = {{
    {"Host", &QuickRequest::host},
    {"Cookie", &QuickRequest::cookie},
    {"Range", &QuickRequest::range},
    {"If-Range", &QuickRequest::ifRange},
    {"If-Match", &QuickRequest::ifMatch},
    {"If-None-Match", &QuickRequest::ifNoneMatch},
    {"If-Modified-Since", &QuickRequest::ifModifiedSince},
    {"If-Unmodified-Since", &QuickRequest::ifUnmodifiedSince},
}};

// The index in `fields` of the field a header fills; none for one it ignores.
std::optional<size_t> fieldFor(std::string_view name) {
    for (size_t index = 0; index < fields.size(); ++index) {
        if (equalsIgnoringAsciiCase(name, fields[index].first)) return index;
    }
    return std::nullopt;
}

bool isUnplain(std::string_view name) {
    for (std::string_view header : unplainHeaders) {
        if (equalsIgnoringAsciiCase(name, header)) return true;
    }
    return false;
}

// The library ends a connection on "close" alone, in that case.
bool readConnection(std::string_view value, QuickRequest& request) {
    if (value == "close") {
        request.closesConnection = true;
        return true;
    }
    return equalsIgnoringAsciiCase(value, "keep-alive");
}

// Reads one header line (without its "\r\n") into the request; false when
// the line makes the request more than plain. A field named twice is left
// to the library, which reads some of them differently from others.
bool readHeader(std::string_view line, QuickRequest& request, std::bitset<fields.size()>& seen) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.find_first_of("\r\n") != std::string_view::npos) return false;
    std::string_view name = line.substr(0, colon);
    std::string_view value = trimSpace(line.substr(colon + 1));
    if (!validName(name) || isUnplain(name)) return false;
    if (equalsIgnoringAsciiCase(name, "Connection")) return readConnection(value, request);
    auto field = fieldFor(name);
    if (!field) return true;
    if (value.find('%') != std::string_view::npos || seen[*field]) return false;
    seen[*field] = true;
    request.*fields[*field].second = value;
    return true;
}

std::optional<std::string_view> targetOf(std::string_view requestLine) {
    if (!startsWith(requestLine, requestLinePrefix) || !requestLine.ends_with(requestLineSuffix)) return std::nullopt;
    requestLine.remove_prefix(requestLinePrefix.size());
    requestLine.remove_suffix(requestLineSuffix.size());
    if (!startsWith(requestLine, "/") || requestLine.find_first_of(" \t") != std::string_view::npos) {
        return std::nullopt;
    }
    return requestLine;
}

}  // namespace

std::optional<QuickRequest> readQuickRequest(std::string_view head) {
    QuickRequest request;
    std::bitset<fields.size()> seen;
    bool firstLine = true;
    while (!head.empty()) {
        size_t end = head.find("\r\n");
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view line = head.substr(0, end);
        head.remove_prefix(end + 2);
        if (firstLine) {
            auto target = targetOf(line);
            if (!target) return std::nullopt;
            request.target = *target;
            firstLine = false;
        } else if (line.empty()) {
            return head.empty() ? std::optional(request) : std::nullopt;
        } else if (!readHeader(line, request, seen)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace mervo
