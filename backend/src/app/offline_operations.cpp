// The record's operations of downloads and the library file, forwarded to
// offline/.
#include "app/app.hpp"

#include <optional>
#include <utility>

#include "offline/song_files.hpp"
#include "offline/trimming.hpp"

namespace mervo {

SongFolder App::songFolder() {
    return {.audioDir = audioDir,
            .ytDlp = ytDlp,
            .stallLimit = downloadStallLimit,
            .cacheMu = cacheMu,
            .running = runningDownloads};
}

std::filesystem::path App::audioPath(const std::string& id) const { return songPath(audioDir, id); }

Result<std::vector<std::string>> App::Download(const std::string& id, std::int64_t cacheLimit) {
    return downloadSong(songFolder(), id, cacheLimit);
}

Status App::DeleteDownload(const std::string& id) { return deleteSong(audioDir, id); }

std::map<std::string, std::int64_t> App::DownloadProgress() { return downloadPercents(runningDownloads); }

Status App::CancelDownload(const std::string& id) { return cancelDownload(runningDownloads, id); }

std::vector<std::string> App::Downloaded() { return downloadedSongs(audioDir); }

std::int64_t App::DiskUsage() { return audioFolderSize(audioDir); }

// No song is spared: the page trims the whole folder.
std::vector<std::string> App::TrimCache(std::int64_t cacheLimit) {
    return trimSongs(audioDir, cacheMu, cacheLimit, "");
}

TrimPlan App::TrimPreview(std::int64_t cacheLimit) { return planTrim(audioDir, cacheMu, cacheLimit); }

Result<std::string> App::LoadLibrary() { return loadLibrary(dataDir); }

namespace {

// The turn of the save asked for on this thread (LibrarySaveTurn).
thread_local std::optional<std::uint64_t> saveTurn;

}  // namespace

LibrarySaveTurn::LibrarySaveTurn(App& app) { saveTurn = app.librarySaves.take(); }

LibrarySaveTurn::~LibrarySaveTurn() { saveTurn.reset(); }

Status App::SaveLibrary(const std::string& document) {
    return saveLibrary(dataDir, document, librarySaves, std::exchange(saveTurn, std::nullopt));
}

}  // namespace mervo
