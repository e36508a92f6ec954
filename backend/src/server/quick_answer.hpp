#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/byte_ranges.hpp"
#include "server/quick_request.hpp"

namespace mervo {

class OpenFile;

// Content a quick answer serves slices of: a file's bytes, or bytes in
// memory. Holding it keeps the file open, or the bytes alive, while a slice
// goes out.
struct QuickContent {
    std::string_view contentType;
    std::uint64_t size = 0;
    std::optional<std::int64_t> modified;  // Unix seconds, as ServedContent has it
    std::shared_ptr<const OpenFile> file;  // the bytes when set
    std::shared_ptr<const std::string> bytes;
};

// An answer made without the HTTP library: its head, then a slice of the
// content.
struct QuickAnswer {
    int status = 200;
    std::string head;
    ByteRange slice;
    QuickContent content;
    bool closesConnection = false;
};

// The answer to a plain request for content when it is the whole content
// or one range of it, with the head byte for byte as the library writes the
// same answer (its headers sorted by name; Keep-Alive among them with the
// given value, or "Connection: close" when the request ends its connection). nullopt for every other answer (304, 412, 416, several
// ranges, empty content): the library makes those.
std::optional<QuickAnswer> quickAnswer(const QuickRequest& request, QuickContent content, std::string_view keepAlive);

}  // namespace mervo
