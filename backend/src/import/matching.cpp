/*
 * Ranks the results of a video search against a track and picks the one to play for it. matchTrack
 * goes through findCandidates, which builds the query, runs the caller's search once, scores what
 * it returns and takes the lowest score. A score is roughly a distance in seconds, so lower is
 * better and it can be negative. bestMatch applies the same scoring and limit to songs already at
 * hand. Nothing is kept between calls.
 */
#include "import/matching.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "core/text.hpp"

namespace mervo {

namespace {

// Both titles must already be in lower case, since the words are and the comparison is exact. The
// test is for substrings, and a word found in both titles, or in neither, costs nothing.
std::vector<std::string> variantDisagreements(std::string_view trackTitle, std::string_view candidateTitle) {
    std::vector<std::string> words;
    for (std::string_view word : variantWords) {
        bool inTrack = trackTitle.find(word) != std::string_view::npos;
        bool inCandidate = candidateTitle.find(word) != std::string_view::npos;
        if (inTrack != inCandidate) words.emplace_back(word);
    }
    return words;
}

ScoredCandidate scored(const Song& candidate, std::string_view lowerTrackTitle, std::int64_t duration) {
    ScoredCandidate result{
        .song = candidate,
        .lengthDifference = duration > 0 ? candidate.duration - duration : 0,
        .variantWords = variantDisagreements(lowerTrackTitle, toLowerUnicode(candidate.title)),
        .channelBonus = candidate.artist.ends_with(" - Topic"),
    };
    // The difference keeps its sign in the result, but counts here by its size. For a track of 200
    // s, a " - Topic" candidate of 203 s scores 3 - 5 = -2; with "live" in its title alone it
    // scores 3 + 60 - 5 = 58, over the limit of 45.
    result.score = std::abs(result.lengthDifference) +
                   variantPenalty * static_cast<std::int64_t>(result.variantWords.size()) -
                   (result.channelBonus ? channelBonus : 0);
    return result;
}

// The position of the lowest score; the earlier candidate wins a tie.
std::optional<std::size_t> bestPosition(const std::vector<ScoredCandidate>& candidates) {
    std::optional<std::size_t> best;
    std::int64_t bestScore = startingBestScore;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i].score < bestScore) {
            best = i;
            bestScore = candidates[i].score;
        }
    }
    return best;
}

}  // namespace

std::string cleanTitle(std::string_view title) {
    // The first " - " decides, and everything from it on goes: "Song - Live - 2011 Remaster"
    // becomes "Song".
    std::size_t dash = title.find(" - ");
    if (dash != std::string_view::npos &&
        toLowerUnicode(title.substr(dash + 3)).find("remaster") != std::string::npos) {
        return std::string(title.substr(0, dash));
    }
    return std::string(title);
}

std::string matchQuery(const Track& track) {
    std::string_view artist = track.artist;
    // Without a ", " find gives npos, and substr then takes the whole artist.
    std::string_view firstArtist = artist.substr(0, artist.find(", "));
    return fmt::format("{} - {}", firstArtist, cleanTitle(track.title));
}

std::vector<ScoredCandidate> scoreCandidates(const std::vector<Song>& candidates, std::string_view title,
                                             std::int64_t duration) {
    std::string lowerTitle = toLowerUnicode(title);
    std::vector<ScoredCandidate> result;
    result.reserve(candidates.size());
    for (const Song& candidate : candidates) result.push_back(scored(candidate, lowerTitle, duration));
    return result;
}

BestMatch bestMatch(const std::vector<Song>& candidates, std::string_view title, std::int64_t duration) {
    std::vector<ScoredCandidate> scoredCandidates = scoreCandidates(candidates, title, duration);
    std::optional<std::size_t> best = bestPosition(scoredCandidates);
    if (!best) return {};
    // The best song is returned even when it is over the limit, so callers must look at the flag
    // as well.
    return {candidates[*best], scoredCandidates[*best].score <= acceptanceLimit};
}

Result<TrackCandidates> findCandidates(const Track& track, const SongSearch& search) {
    auto found = search(matchQuery(track), resultsScored);
    if (!found) return std::unexpected(found.error());
    TrackCandidates result{.candidates = scoreCandidates(*found, track.title, track.duration)};
    std::optional<std::size_t> best = bestPosition(result.candidates);
    // No acceptable candidate is still a success here: the scored list goes back with chosen and
    // match empty. matchTrack turns that into an error.
    if (!best || result.candidates[*best].score > acceptanceLimit) return result;
    const Song& video = result.candidates[*best].song;
    result.chosen = best;
    // The names stay those of the playlist; the video gives the audio.
    result.match = Song{
        .id = video.id,
        .title = track.title,
        .artist = track.artist,
        .duration = video.duration,
        .image = video.image,
    };
    return result;
}

Result<Song> matchTrack(const Track& track, const SongSearch& search) {
    auto candidates = findCandidates(track, search);
    if (!candidates) return std::unexpected(candidates.error());
    if (!candidates->match) return fail(fmt::format("no match for {} \u2013 {}", track.artist, track.title));
    return *std::move(candidates->match);
}

}  // namespace mervo
