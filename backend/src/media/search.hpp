#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"
#include "media/ytdlp.hpp"

namespace mervo {

// Turns the lines a flat search printed ("id\ttitle\tchannel\tduration")
// into songs, skipping lines that are not a playable result.
std::vector<Song> parseSearchResults(std::string_view output, std::string_view thumbnailBase);

// Asks the yt-dlp program for the first count results of the query, within
// the limit. A query of only white space finds nothing without asking.
Result<std::vector<Song>> searchSongs(const std::string& program, const std::string& query, int count,
                                      const YtdlpLimit& limit);

}  // namespace mervo
