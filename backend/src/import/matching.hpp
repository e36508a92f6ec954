#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"

namespace mervo {

// Words that mark another rendition of a song than the studio recording.
inline constexpr std::array<std::string_view, 11> variantWords{
    "live", "cover", "karaoke", "remix", "slowed", "sped up", "nightcore", "8d", "reverb", "instrumental", "acoustic",
};

inline constexpr int resultsScored = 6;
inline constexpr std::int64_t startingBestScore = std::int64_t{1} << 30;
inline constexpr std::int64_t variantPenalty = 60;
inline constexpr std::int64_t channelBonus = 5;
inline constexpr std::int64_t acceptanceLimit = 45;

// The title to search with: "Song - 2011 Remaster" searches as "Song"; any
// other title is searched whole.
std::string cleanTitle(std::string_view title);

// "First Artist - search title", from the track's artists ("A, B") and title.
std::string matchQuery(const Track& track);

struct BestMatch {
    std::optional<Song> song;  // none when there were no candidates
    bool acceptable = false;
};

// Scores the candidates against the track's whole title and its duration
// (0: unknown): the difference in seconds, a penalty for each variant word
// only one of the two titles has, a bonus for the video service's artist
// channels. The lowest score wins; the earlier candidate wins a tie.
BestMatch bestMatch(const std::vector<Song>& candidates, std::string_view title, std::int64_t duration);

// Finds the first count results of a query on the video service.
using SongSearch = std::function<Result<std::vector<Song>>(const std::string& query, int count)>;

// The song that plays the track: the best of the search's candidates for it,
// with the track's own names. "no match for Artist – Title" when none is
// acceptable.
Result<Song> matchTrack(const Track& track, const SongSearch& search);

}  // namespace mervo
