#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/records.hpp"

namespace mervo {

// The playlist's name from its file's path: the last element without its
// extension, every "_" a space ("Road_Trip_2024.csv" gives "Road Trip 2024").
std::string playlistName(std::string_view path);

// Turns the bytes of a playlist export (CSV with the columns "Track Name" and
// "Artist Name(s)", optionally "Track URI" and "Duration (ms)") into tracks.
// CSV errors come back as the reader words them; the other errors begin with
// the playlist's name.
Result<ImportedPlaylist> parsePlaylist(std::string name, std::string content);

// A duration cell in milliseconds as whole seconds, truncated toward zero;
// 0 unless the cell is an optional sign followed by digits only.
std::int64_t durationSeconds(std::string_view milliseconds);

}  // namespace mervo
