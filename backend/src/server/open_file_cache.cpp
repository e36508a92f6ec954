/*
 * Keeps files open across requests, checking the name's status on every open before a held file is
 * used again. A miss opens the file and remembers it, and a failure at either step drops the
 * path's entry. The mutex is held inside each helper but not across the whole open, so two threads
 * may open the same path at once; the later one to remember it replaces the other's entry.
 */
#include "server/open_file_cache.hpp"

#include <algorithm>

namespace mervo {

std::expected<ServedFile, FileFailure> OpenFileCache::open(const std::filesystem::path& path) {
    auto now = stampOf(path);
    if (!now) {
        forget(path);
        return std::unexpected(FileFailure{FileFailure::Step::status, now.error()});
    }
    if (auto file = cached(path, *now)) return ServedFile{std::move(file), *now};
    auto opened = OpenFile::open(path);
    if (!opened) {
        forget(path);
        return std::unexpected(FileFailure{FileFailure::Step::open, opened.error()});
    }
    // The opened file's own stamp: the name may have changed hands between
    // the status and the open.
    ServedFile served{*opened, (*opened)->stamp()};
    remember(path, std::move(*opened));
    return served;
}

std::shared_ptr<const OpenFile> OpenFileCache::cached(const std::filesystem::path& path, const FileStamp& now) {
    std::lock_guard lock(mutex_);
    auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == path; });
    if (entry == entries_.end() || !entry->second->stamp().sameFileAs(now)) return nullptr;
    return entry->second;
}

void OpenFileCache::remember(const std::filesystem::path& path, std::shared_ptr<const OpenFile> file) {
    if (capacity_ == 0) return;
    std::lock_guard lock(mutex_);
    // Erasing the path's old entry first also frees its place: with 16 of 16 held, renewing one
    // leaves 15, so no other file is dropped.
    std::erase_if(entries_, [&](const auto& e) { return e.first == path; });
    if (entries_.size() >= capacity_) entries_.erase(entries_.begin());
    entries_.emplace_back(path, std::move(file));
}

void OpenFileCache::forget(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& e) { return e.first == path; });
}

}  // namespace mervo
