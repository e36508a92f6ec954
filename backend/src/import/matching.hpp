#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"

namespace mervo {

// One search result for a track, with the parts of the score that ranked it:
// the score is the length part, plus the variant penalty for each word, less
// the channel bonus.
struct ScoredCandidate {
    Song song;  // as the search gave it: the video's title and channel
    std::int64_t score = 0;
    // The candidate's length less the track's, in seconds; 0 when the track
    // has no length.
    std::int64_t lengthDifference = 0;
    std::vector<std::string> variantWords;  // those only one of the two titles has
    bool channelBonus = false;              // the video service's channel of an artist

    bool operator==(const ScoredCandidate&) const = default;
};

// The candidates behind a track's match, in the search's order, and the
// answer Match gives among them.
struct TrackCandidates {
    std::vector<ScoredCandidate> candidates;
    std::optional<std::size_t> chosen;  // none when no candidate is acceptable
    std::optional<Song> match;          // Match's song: the chosen one with the track's names

    bool operator==(const TrackCandidates&) const = default;
};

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

// Each candidate with its score and the score's parts, against the track's
// whole title and its duration (0: unknown): the difference in seconds, a
// penalty for each variant word only one of the two titles has, a bonus for
// the video service's artist channels.
std::vector<ScoredCandidate> scoreCandidates(const std::vector<Song>& candidates, std::string_view title,
                                             std::int64_t duration);

struct BestMatch {
    std::optional<Song> song;  // none when there were no candidates
    bool acceptable = false;
};

// The best of the scored candidates: the lowest score wins, the earlier
// candidate wins a tie.
BestMatch bestMatch(const std::vector<Song>& candidates, std::string_view title, std::int64_t duration);

// Finds the first count results of a query on the video service.
using SongSearch = std::function<Result<std::vector<Song>>(const std::string& query, int count)>;

// The track's scored candidates from one search, and which one matches it.
Result<TrackCandidates> findCandidates(const Track& track, const SongSearch& search);

// The song that plays the track: the best of the search's candidates for it,
// with the track's own names. "no match for Artist – Title" when none is
// acceptable.
Result<Song> matchTrack(const Track& track, const SongSearch& search);

}  // namespace mervo
