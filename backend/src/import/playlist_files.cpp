#include "import/playlist_files.hpp"

#include <system_error>

#include "import/playlist.hpp"
#include "platform/files.hpp"
#include "platform/shell.hpp"
#include "platform/system.hpp"

namespace mervo {

namespace {

// Where exports usually land: a folder of their own inside Downloads, else
// Downloads itself; "" leaves the choice to the system.
std::string defaultPlaylistFolder() {
    auto home = knownHomeFolder();
    if (!home) return "";
    for (const std::filesystem::path& folder : {*home / "Downloads" / "spotify_playlists", *home / "Downloads"}) {
        std::error_code ignored;
        if (std::filesystem::exists(folder, ignored)) return folder.string();
    }
    return "";
}

}  // namespace

Result<std::optional<std::vector<std::string>>> pickPlaylists(Shell* shell) {
    // Without a shell (a call from the command line, or before start-up has
    // run) there is no window to show a dialog over.
    if (shell == nullptr) return fail("can't show a file dialog: no window is open");
    return shell->pickFiles(FileDialogOptions{
        .title = "Import Spotify playlists",
        .filterName = "Spotify playlist (*.csv)",
        .filterPattern = "*.csv",
        .defaultFolder = defaultPlaylistFolder(),
    });
}

Result<ImportedPlaylist> readPlaylist(const std::string& path) {
    auto content = readWholeFile(path);
    if (!content) return std::unexpected(content.error());
    return parsePlaylist(playlistName(path), std::move(*content));
}

}  // namespace mervo
