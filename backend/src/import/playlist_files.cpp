#include "import/playlist_files.hpp"

#include <cstdint>
#include <system_error>

#include <fmt/format.h>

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

// Ten times the largest export a person has: a track takes a few hundred
// bytes, so this is some fifty thousand tracks.
constexpr std::uintmax_t maxPlaylistBytes = std::uintmax_t{20} << 20;

// A device or a pipe chosen by mistake would never end, and a huge file
// would cost memory many times its size: both are refused before reading.
// A path that cannot be looked at, or a folder, is left to the read, which
// says why in the system's words.
Status checkPlaylistFile(const std::string& path) {
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return {};
    if (!std::filesystem::is_regular_file(status)) {
        return fail(fmt::format("{}: not a playlist file but a device or a pipe", path));
    }
    auto size = std::filesystem::file_size(path, error);
    if (!error && size > maxPlaylistBytes) {
        return fail(fmt::format("{}: the file is {} MB, larger than a playlist export can be ({} MB at most)", path,
                                (size + (1 << 20) - 1) >> 20, maxPlaylistBytes >> 20));
    }
    return {};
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
    if (Status readable = checkPlaylistFile(path); !readable) return std::unexpected(readable.error());
    auto content = readWholeFile(path);
    if (!content) return std::unexpected(content.error());
    return parsePlaylist(playlistName(path), std::move(*content));
}

}  // namespace mervo
