#pragma once

#include <string_view>
#include <vector>

#include "core/records.hpp"

namespace mervo {

// Turns the lines a flat search printed ("id\ttitle\tchannel\tduration")
// into songs, skipping lines that are not a playable result.
std::vector<Song> parseSearchResults(std::string_view output, std::string_view thumbnailBase);

}  // namespace mervo
