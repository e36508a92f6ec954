// The record's operations of playlist import, forwarded to import/.
#include "app/app.hpp"
#include "import/matching.hpp"
#include "import/playlist_files.hpp"

namespace mervo {

namespace {

// An import matches many tracks while the person plays songs, so its
// searches run below the player's priority.
SongSearch searchOf(App& app) {
    return [&app](const std::string& query, int count) { return app.search(query, count, true); };
}

}  // namespace

Result<Song> App::Match(const Track& track) { return matchTrack(track, searchOf(*this)); }

Result<TrackCandidates> App::MatchCandidates(const Track& track) { return findCandidates(track, searchOf(*this)); }

Result<std::optional<std::vector<std::string>>> App::PickPlaylists() { return pickPlaylists(ctx.load()); }

Result<ImportedPlaylist> App::ReadPlaylist(const std::string& path) { return readPlaylist(path); }

}  // namespace mervo
