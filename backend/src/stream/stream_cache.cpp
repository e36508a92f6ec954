#include "stream/stream_cache.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/log.hpp"

namespace mervo {

namespace {

void emptyFolder(const std::filesystem::path& folder) {
    auto entries = listFolder(folder);
    if (!entries) return;
    for (const auto& entry : *entries) (void)removeFile(folder / entry.name);
}

}  // namespace

// A start leaves no stream of an earlier run behind; the folder itself is
// made only when a song first streams, so a run that streams nothing leaves
// the data folder as it found it.
StreamCache::StreamCache(Options options) : options_(std::move(options)) { emptyFolder(options_.folder); }

StreamCache::~StreamCache() {
    {
        std::lock_guard lock(streamMu);
        for (auto& [id, entry] : streams) entry->discard();
    }
    threads_.stopAndJoin();
}

std::shared_ptr<streamEntry> StreamCache::request(const std::string& id) {
    std::shared_ptr<streamEntry> entry;
    {
        std::lock_guard lock(streamMu);
        entry = entryFor(id, true);
    }
    entry->wantWhole();
    return entry;
}

void StreamCache::prepare(const std::string& id) {
    std::lock_guard lock(streamMu);
    (void)entryFor(id, false);
}

std::shared_ptr<streamEntry> StreamCache::complete(const std::string& id) {
    std::lock_guard lock(streamMu);
    auto found = streams.find(id);
    if (found == streams.end() || !found->second->complete()) return nullptr;
    auto entry = found->second;
    markStreamUsed(id);
    return entry;
}

std::shared_ptr<streamEntry> StreamCache::entryFor(const std::string& id, bool whole) {
    std::shared_ptr<streamEntry>& slot = streams[id];
    if (slot && slot->failed()) {
        // A failed load's file goes with it; the next load starts afresh,
        // from a new resolution.
        slot->discard();
        slot.reset();
    }
    bool startLoad = !slot;
    if (startLoad) {
        (void)createFolders(options_.folder, 0700);
        slot = std::make_shared<streamEntry>(
            streamEntry::Options{.id = id,
                                 .file = options_.folder / fmt::format("{}.{}.m4a", id, ++serial_),
                                 .source = options_.source,
                                 .threads = threads_});
    }
    auto entry = slot;
    markStreamUsed(id);
    if (startLoad) entry->start(whole);
    return entry;
}

void StreamCache::markStreamUsed(const std::string& id) {
    std::erase(streamOrder, id);
    streamOrder.push_back(id);
    // An answer that holds an evicted entry still reads what has arrived.
    while (streamOrder.size() > streamCacheSize) evict(streamOrder.front());
    evictBeyondDisk();
}

void StreamCache::evict(const std::string& id) {
    auto found = streams.find(id);
    if (found != streams.end()) {
        found->second->discard();
        streams.erase(found);
    }
    std::erase(streamOrder, id);
}

void StreamCache::keepWithinDisk() {
    std::lock_guard lock(streamMu);
    evictBeyondDisk();
}

void StreamCache::evictBeyondDisk() {
    auto taken = [this] {
        std::uint64_t total = 0;
        for (const auto& [id, entry] : streams) total += entry->knownLength().value_or(0);
        return total;
    };
    // The most recent song stays however long it is: it is the one playing.
    while (streamOrder.size() > 1 && taken() > options_.diskLimit) {
        logf("stream {}: evicted to keep the stream cache within {} bytes", streamOrder.front(), options_.diskLimit);
        evict(streamOrder.front());
    }
}

}  // namespace mervo
