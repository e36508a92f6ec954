#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "net/http_client.hpp"
#include "stream/resolve.hpp"

namespace mervo {

// A piece of a stream as it arrives from the host.
struct StreamPiece {
    std::uint64_t offset = 0;  // of its first byte in the stream
    std::string_view bytes;
    // The whole stream's length, when the host's answer tells it.
    std::optional<std::uint64_t> streamLength;
};

// Takes each piece: true to go on, false to end the fetch there (a
// success), or an error, which ends it with that error.
using StreamSink = std::function<Result<bool>(const StreamPiece& piece)>;

// Fetches the stream from the offset to its end ("Range: bytes=<offset>-",
// replacing a Range of the resolved headers), handing the pieces to the sink
// as they come and keeping none. A host that ignores the range is read from
// byte 0 and the bytes before the offset dropped. Fails on a status of 300
// or more ("YouTube returned 403 Forbidden") without reading its body.
Status fetchStreamFrom(const HttpClient& client, const streamSrc& source, std::uint64_t offset, const StreamSink& sink);

}  // namespace mervo
