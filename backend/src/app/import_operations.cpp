// The record's operations of playlist import, forwarded to import/.
#include "app/app.hpp"
#include "import/matching.hpp"
#include "import/playlist_files.hpp"

namespace mervo {

Result<Song> App::Match(const Track& track) {
    // An import matches many tracks while the person plays songs.
    return matchTrack(track, [this](const std::string& query, int count) { return search(query, count, true); });
}

Result<std::optional<std::vector<std::string>>> App::PickPlaylists() { return pickPlaylists(ctx.load()); }

Result<ImportedPlaylist> App::ReadPlaylist(const std::string& path) { return readPlaylist(path); }

}  // namespace mervo
