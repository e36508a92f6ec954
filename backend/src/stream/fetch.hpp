#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "net/http_client.hpp"
#include "stream/resolve.hpp"

namespace mervo {

// The most a stream may weigh in memory; a bigger song must be downloaded.
inline constexpr std::size_t streamSizeLimit = 104'857'600;

// Fetches a whole stream from byte 0 with the headers resolution gave. Fails
// on a status of 300 or more ("YouTube returned 403 Forbidden") and on more
// than streamSizeLimit bytes, which it stops reading at one byte past.
Result<std::string> fetchStream(const HttpClient& client, const std::string& url,
                                const std::map<std::string, std::string>& headers);

// ffmpeg's arguments that copy a fragmented m4a from standard input into an
// MP4 file with its index at the front.
std::vector<std::string> remuxArguments(const std::string& output);

// Remuxes, with the ffmpeg program, the bytes that `fetched` gives once
// ffmpeg has started; the remuxed file's bytes.
Result<std::string> remuxStream(const std::string& ffmpeg, const std::function<Result<std::string_view>()>& fetched);

// Resolves, fetches (with the client) and remuxes one stream. The remux
// failing is no error: the fetched bytes are served as they came.
Result<std::string> loadStreamAudio(const StreamResolver& resolve, const HttpClient& client, const std::string& ffmpeg,
                                    const std::string& id);

}  // namespace mervo
