#pragma once

#include <chrono>
#include <functional>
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

// Turns a video id into the address of its audio.
using StreamResolver = std::function<Result<streamSrc>(const std::string& id)>;

// Resolves the id with the yt-dlp program (and the browser's cookies),
// within timeLimit. A resolution that times out fails like any other.
Result<streamSrc> resolveWithYtdlp(const std::string& program, const std::string& id,
                                   std::chrono::steady_clock::duration timeLimit);

}  // namespace mervo
