#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The head of a request (its request line and header lines up to the blank
// line) as the connection loop sees it before the HTTP library parses it.
namespace mervo {

// The length of the head at the start of the bytes received so far,
// through its blank line; nullopt while it is incomplete. Like the library,
// only a line that is exactly "\r\n" ends a head.
std::optional<std::size_t> headLength(std::string_view received);

// The value of the first header line of that name in a whole head, trimmed;
// "" when there is none.
std::string_view headerValue(std::string_view head, std::string_view name);

struct PreparedHead {
    std::string head;                  // what the library is given to parse
    std::optional<std::string> range;  // the first Range value, trimmed
};

// Readies a head for the library:
// - Sets the Range lines aside. The library answers a Range it cannot parse
//   with a bare 416 before any handler runs, on every route; set aside, the
//   header is judged by the one route that serves ranges, which ignores a
//   Range it does not understand, as HTTP asks.
// - Drops the Accept-Encoding lines: compression only costs time on
//   loopback (the library compresses with brotli at its slowest setting,
//   seconds for a large library), so answers are never compressed.
// - Declares an empty body ("Content-Length: 0") for a request that names
//   neither a length nor a transfer coding: such a request has no body,
//   while the library would read one until the client closes.
PreparedHead prepareHead(std::string_view head);

}  // namespace mervo
