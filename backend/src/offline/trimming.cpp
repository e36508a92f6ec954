#include "offline/trimming.hpp"

#include <algorithm>
#include <chrono>

#include "offline/song_files.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"

namespace mervo {

namespace {

// One downloaded song during a trimming run.
struct file {
    std::string id;
    std::int64_t size = 0;
    std::chrono::system_clock::time_point used;  // the last play or the download
};

// The songs in the folder, oldest first, with the sum of their sizes.
std::pair<std::vector<file>, std::int64_t> songFiles(const std::filesystem::path& audioDir) {
    std::vector<file> files;
    std::int64_t total = 0;
    auto entries = listFolder(audioDir, isSongFileName);
    if (!entries) return {files, total};
    for (FolderEntry& entry : *entries) {
        if (!entry.status) continue;
        total += entry.status->size;
        files.push_back(file{songID(entry.name), entry.status->size, entry.status->modified});
    }
    std::sort(files.begin(), files.end(), [](const file& a, const file& b) { return a.used < b.used; });
    return {std::move(files), total};
}

// Offers the oldest songs to `remove` until the rest fits the limit, never
// the protected one; a song that `remove` refuses keeps its weight, so a
// newer one is offered in its place.
template <class Remove>
void removeOldest(const std::filesystem::path& audioDir, std::int64_t cacheLimit, const std::string& protectedID,
                  Remove remove) {
    auto [files, total] = songFiles(audioDir);
    for (const file& song : files) {
        if (total <= cacheLimit) break;
        if (song.id == protectedID) continue;
        if (remove(song)) total -= song.size;
    }
}

}  // namespace

std::vector<std::string> trimSongs(const std::filesystem::path& audioDir, std::mutex& cacheMu, std::int64_t cacheLimit,
                                   const std::string& protectedID) {
    std::vector<std::string> removed;
    if (cacheLimit <= 0) return removed;
    std::lock_guard lock(cacheMu);
    removeOldest(audioDir, cacheLimit, protectedID, [&](const file& song) {
        if (auto gone = removeFile(songPath(audioDir, song.id)); !gone) {
            // Left in place; a newer song may go instead.
            logf("evict {}: {}", song.id, gone.error().message());
            return false;
        }
        removed.push_back(song.id);
        return true;
    });
    return removed;
}

TrimPlan planTrim(const std::filesystem::path& audioDir, std::mutex& cacheMu, std::int64_t cacheLimit) {
    TrimPlan plan;
    if (cacheLimit <= 0) return plan;
    // A trim running now would change the folder under the listing.
    std::lock_guard lock(cacheMu);
    removeOldest(audioDir, cacheLimit, "", [&](const file& song) {
        plan.ids.push_back(song.id);
        plan.bytes += song.size;
        return true;
    });
    return plan;
}

}  // namespace mervo
