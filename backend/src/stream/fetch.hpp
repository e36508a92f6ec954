#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "net/http_client.hpp"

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

}  // namespace mervo
