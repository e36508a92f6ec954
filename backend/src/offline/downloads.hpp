#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "offline/running_downloads.hpp"

namespace mervo {

// The audio folder as a download sees it, put together by the record for
// each call from its own fields.
struct SongFolder {
    std::filesystem::path audioDir;
    std::string ytDlp;  // program name or path of yt-dlp
    // How long a download may go on without its file growing.
    std::chrono::steady_clock::duration stallLimit{};
    std::mutex& cacheMu;        // serialises trimming of downloads
    RunningDownloads& running;  // how far each download is; stops one on request
};

// Downloads the song with yt-dlp unless it is already on disk, then trims
// the folder to cacheLimit bytes, sparing the song; the ids trimming removed.
// The tool writes under a name of its own that becomes the song's file only
// once it has succeeded: a failed or cancelled download leaves nothing (a
// cancelled one answers downloadCancelled).
Result<std::vector<std::string>> downloadSong(const SongFolder& songs, const std::string& id, std::int64_t cacheLimit);

// How far each running download is, in whole percent, by id.
std::map<std::string, std::int64_t> downloadPercents(const RunningDownloads& running);

// Stops the song's running download; an invalid id, or one that is not
// downloading, is refused.
Status cancelDownload(RunningDownloads& running, const std::string& id);

// Removes the song's file; an invalid id is refused.
Status deleteSong(const std::filesystem::path& audioDir, const std::string& id);

// The ids of the downloaded songs, in byte order of their file names.
std::vector<std::string> downloadedSongs(const std::filesystem::path& audioDir);

// The bytes of every file in the folder, partial downloads included.
std::int64_t audioFolderSize(const std::filesystem::path& audioDir);

}  // namespace mervo
