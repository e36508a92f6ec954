#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"

namespace mervo {

// yt-dlp's arguments that print, instead of downloading, the direct address
// of a video's best m4a audio and the headers to fetch it with.
std::vector<std::string> resolveArguments(const std::string& id);

// Reads what those arguments make yt-dlp print: the https address on the
// first line, the headers as one JSON object on the second. Headers that are
// missing or unreadable are no error; a first line that is not an https
// address is "yt-dlp returned no stream URL".
Result<streamSrc> parseStreamSrc(std::string_view output);

}  // namespace mervo
