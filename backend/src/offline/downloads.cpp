#include "offline/downloads.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "config/settings.hpp"
#include "core/constants.hpp"
#include "core/text.hpp"
#include "media/cookies.hpp"
#include "offline/download_progress.hpp"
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

// yt-dlp's arguments that download the video's best m4a audio to output,
// printing how far it is in lines meant for machines, one per step.
std::vector<std::string> downloadArguments(const std::string& id, const std::filesystem::path& output) {
    // The download is the song's first use; trimming goes by its time, so
    // yt-dlp must not set it to the video's upload time.
    return {"-f",
            fmt::format("bestaudio[ext={}]", audioExt),
            "--newline",
            "--progress-template",
            progressTemplate(),
            "--no-mtime",
            "-o",
            output.string(),
            watchAddress(id)};
}

// Where the tool writes while it runs: a name that is not a song's (it does
// not end in the audio extension), so that nothing lists, plays or trims a
// song that is not whole yet.
std::filesystem::path unfinishedPath(const std::filesystem::path& audioDir, const std::string& id) {
    return audioDir / fmt::format("{}.{}.download", id, audioExt);
}

// Removes whatever an unfinished download left: its file and yt-dlp's
// partial and fragment files beside it.
void removeUnfinished(const std::filesystem::path& audioDir, const std::string& id) {
    std::string prefix = unfinishedPath(audioDir, id).filename().string();
    auto entries = listFolder(audioDir);
    if (!entries) return;
    for (const FolderEntry& entry : *entries) {
        if (!entry.name.starts_with(prefix)) continue;
        std::error_code ignored;
        std::filesystem::remove(audioDir / entry.name, ignored);
    }
}

// Runs the tool for the song, passing its progress lines on to the entry.
Status runDownload(const SongFolder& songs, const std::string& id, RunningDownloads::Entry& entry) {
    std::filesystem::path output = songs.audioDir / (id + ".%(ext)s.download");
    OutputLines lines([&entry](std::string_view line) {
        if (auto fraction = progressOfLine(line)) entry.reportProgress(*fraction);
    });
    YtdlpLimit limit{.progress = [&audioDir = songs.audioDir, id] { return downloadedBytes(audioDir, id); },
                     .stall = songs.stallLimit,
                     .stop = entry.stop(),
                     .onOutput = [&lines](std::string_view piece) { lines.add(piece); }};
    auto run = runYtdlpWithCookies(songs.ytDlp, downloadArguments(id, output), limit);
    if (entry.cancelled()) return fail(std::string(downloadCancelled));
    if (!run) return std::unexpected(run.error());
    return replaceFile(unfinishedPath(songs.audioDir, id), songPath(songs.audioDir, id));
}

}  // namespace

Result<std::vector<std::string>> downloadSong(const SongFolder& songs, const std::string& id, std::int64_t cacheLimit) {
    if (auto valid = checkVideoID(id); !valid) return std::unexpected(valid.error());
    std::error_code unreadable;
    // Already on disk: leave its time alone, it was not played.
    if (std::filesystem::exists(songPath(songs.audioDir, id), unreadable)) return std::vector<std::string>{};

    auto entry = songs.running.start(id);
    if (!entry) return std::unexpected(entry.error());
    if (auto run = runDownload(songs, id, *entry); !run) {
        removeUnfinished(songs.audioDir, id);
        return std::unexpected(run.error());
    }
    return trimSongs(songs.audioDir, songs.cacheMu, cacheLimit, id);
}

std::map<std::string, std::int64_t> downloadPercents(const RunningDownloads& running) {
    std::map<std::string, std::int64_t> percents;
    for (const auto& [id, fraction] : running.progress()) {
        percents.emplace(id, static_cast<std::int64_t>(fraction * 100));
    }
    return percents;
}

Status cancelDownload(RunningDownloads& running, const std::string& id) {
    if (auto valid = checkVideoID(id); !valid) return valid;
    return running.cancel(id);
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
