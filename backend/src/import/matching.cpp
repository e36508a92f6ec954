#include "import/matching.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "core/text.hpp"

namespace mervo {

namespace {

std::int64_t variantDisagreements(std::string_view trackTitle, std::string_view candidateTitle) {
    std::int64_t count = 0;
    for (std::string_view word : variantWords) {
        bool inTrack = trackTitle.find(word) != std::string_view::npos;
        bool inCandidate = candidateTitle.find(word) != std::string_view::npos;
        if (inTrack != inCandidate) ++count;
    }
    return count;
}

std::int64_t score(const Song& candidate, std::string_view lowerTrackTitle, std::int64_t duration) {
    std::int64_t points = duration > 0 ? std::abs(candidate.duration - duration) : 0;
    points += variantPenalty * variantDisagreements(lowerTrackTitle, toLowerUnicode(candidate.title));
    if (candidate.artist.ends_with(" - Topic")) points -= channelBonus;
    return points;
}

}  // namespace

std::string cleanTitle(std::string_view title) {
    std::size_t dash = title.find(" - ");
    if (dash != std::string_view::npos && toLowerUnicode(title.substr(dash + 3)).find("remaster") != std::string::npos) {
        return std::string(title.substr(0, dash));
    }
    return std::string(title);
}

std::string matchQuery(const Track& track) {
    std::string_view artist = track.artist;
    std::string_view firstArtist = artist.substr(0, artist.find(", "));
    return fmt::format("{} - {}", firstArtist, cleanTitle(track.title));
}

BestMatch bestMatch(const std::vector<Song>& candidates, std::string_view title, std::int64_t duration) {
    std::string lowerTitle = toLowerUnicode(title);
    const Song* best = nullptr;
    std::int64_t bestScore = startingBestScore;
    for (const Song& candidate : candidates) {
        std::int64_t points = score(candidate, lowerTitle, duration);
        if (points < bestScore) {
            best = &candidate;
            bestScore = points;
        }
    }
    if (best == nullptr) return {};
    return {*best, bestScore <= acceptanceLimit};
}

Result<Song> matchTrack(const Track& track, const SongSearch& search) {
    auto candidates = search(matchQuery(track), resultsScored);
    if (!candidates) return std::unexpected(candidates.error());
    BestMatch match = bestMatch(*candidates, track.title, track.duration);
    if (!match.acceptable) return fail(fmt::format("no match for {} \u2013 {}", track.artist, track.title));
    // The names stay those of the playlist; the video gives the audio.
    return Song{
        .id = match.song->id,
        .title = track.title,
        .artist = track.artist,
        .duration = match.song->duration,
        .image = match.song->image,
    };
}

}  // namespace mervo
