#include "offline/downloads.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "config/settings.hpp"
#include "core/constants.hpp"
#include "core/text.hpp"
#include "media/cookies.hpp"
#include "offline/song_files.hpp"
#include "offline/trimming.hpp"
#include "platform/files.hpp"

namespace mervo {

namespace {

Status checkVideoID(const std::string& id) {
    if (!isVideoID(id)) return fail(fmt::format("invalid video id {}", quoteText(id)));
    return {};
}

// How much of the song yt-dlp has written so far, over its partial and
// fragment files ("<id>.m4a.part", "<id>.m4a.part-Frag3", ...).
std::uint64_t downloadedBytes(const std::filesystem::path& audioDir, const std::string& id) {
    std::uint64_t total = 0;
    auto entries = listFolder(audioDir, [&](std::string_view name) { return name.starts_with(id + "."); });
    if (!entries) return total;
    for (const FolderEntry& entry : *entries) {
        if (entry.status) total += static_cast<std::uint64_t>(entry.status->size);
    }
    return total;
}

// yt-dlp's arguments that download the video's best m4a audio to output.
std::vector<std::string> downloadArguments(const std::string& id, const std::filesystem::path& output) {
    // The download is the song's first use; trimming goes by its time, so
    // yt-dlp must not set it to the video's upload time.
    return {"-f",
            fmt::format("bestaudio[ext={}]", audioExt),
            "--no-progress",
            "--quiet",
            "--no-mtime",
            "-o",
            output.string(),
            watchAddress(id)};
}

}  // namespace

Result<std::vector<std::string>> downloadSong(const SongFolder& songs, const std::string& id, std::int64_t cacheLimit) {
    if (auto valid = checkVideoID(id); !valid) return std::unexpected(valid.error());
    std::error_code unreadable;
    // Already on disk: leave its time alone, it was not played.
    if (std::filesystem::exists(songPath(songs.audioDir, id), unreadable)) return std::vector<std::string>{};

    std::filesystem::path output = songs.audioDir / (id + ".%(ext)s");
    YtdlpLimit stalls{.progress = [&audioDir = songs.audioDir, id] { return downloadedBytes(audioDir, id); },
                      .stall = songs.stallLimit};
    auto run = runYtdlpWithCookies(songs.ytDlp, downloadArguments(id, output), stalls);
    if (!run) return std::unexpected(run.error());
    return trimSongs(songs.audioDir, songs.cacheMu, cacheLimit, id);
}

Status deleteSong(const std::filesystem::path& audioDir, const std::string& id) {
    if (auto valid = checkVideoID(id); !valid) return valid;
    return removeFile(songPath(audioDir, id));
}

std::vector<std::string> downloadedSongs(const std::filesystem::path& audioDir) {
    std::vector<std::string> ids;
    auto entries = listFolder(audioDir);
    if (!entries) return ids;
    std::vector<std::string> names;
    for (FolderEntry& entry : *entries) {
        if (isSongFileName(entry.name)) names.push_back(std::move(entry.name));
    }
    // In byte order of the whole file names ("a.b.m4a" before "a.m4a"),
    // which is not always the order of the ids.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) ids.push_back(songID(name));
    return ids;
}

std::int64_t audioFolderSize(const std::filesystem::path& audioDir) {
    std::int64_t total = 0;
    auto entries = listFolder(audioDir, [](std::string_view) { return true; });
    if (!entries) return total;
    for (const FolderEntry& entry : *entries) {
        if (entry.status) total += entry.status->size;
    }
    return total;
}

}  // namespace mervo
