#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace mervo {

// The audio folder as a download sees it, put together by the record for
// each call from its own fields.
struct SongFolder {
    std::filesystem::path audioDir;
    std::string ytDlp;  // program name or path of yt-dlp
    // How long a download may go on without its file growing.
    std::chrono::steady_clock::duration stallLimit{};
    std::mutex& cacheMu;  // serialises trimming of downloads
};

// Downloads the song with yt-dlp unless it is already on disk, then trims
// the folder to cacheLimit bytes, sparing the song; the ids trimming removed.
Result<std::vector<std::string>> downloadSong(const SongFolder& songs, const std::string& id, std::int64_t cacheLimit);

// Removes the song's file; an invalid id is refused.
Status deleteSong(const std::filesystem::path& audioDir, const std::string& id);

// The ids of the downloaded songs, in byte order of their file names.
std::vector<std::string> downloadedSongs(const std::filesystem::path& audioDir);

// The bytes of every file in the folder, partial downloads included.
std::int64_t audioFolderSize(const std::filesystem::path& audioDir);

}  // namespace mervo
