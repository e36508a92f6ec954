#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/thread_group.hpp"
#include "stream/stream_entry.hpp"

namespace mervo {

// How many streams the cache keeps.
inline constexpr std::size_t streamCacheSize = 4;

// The disk the cache's files may take together, unless
// MERVO_STREAM_CACHE_LIMIT (bytes) says otherwise: four songs of three
// hours each at the service's 128 kb/s.
inline constexpr std::uint64_t defaultStreamDiskLimit = 2ULL << 30;

// The streams kept on disk, one sparse file each in a folder of their own:
// at most streamCacheSize of them and, as far as their lengths are known,
// at most diskLimit bytes together; the least recently requested go first,
// files and all. Any thread may call it. The entries' resolutions and
// fetches run on the cache's own threads, which it ends and joins when it
// goes: an answer may still hold an entry then, but no thread does.
struct StreamCache {
    struct Options {
        std::filesystem::path folder;
        StreamSource source;
        std::uint64_t diskLimit = defaultStreamDiskLimit;
    };

    // Empties the folder: files of an earlier run are no entry's.
    explicit StreamCache(Options options);
    // Discards every entry, which ends its fetches once their next piece
    // comes (or the host stalls), and waits for them.
    ~StreamCache();
    StreamCache(const StreamCache&) = delete;
    StreamCache& operator=(const StreamCache&) = delete;

    // For an element that plays the song: the id's entry, fetching the
    // whole stream; its load started when it has none or its last failed.
    // The id is made the most recent.
    std::shared_ptr<streamEntry> request(const std::string& id);
    // Starts loading the beginning of the song, when it has no entry; the
    // id is made the most recent.
    void prepare(const std::string& id);
    // The id's entry when its whole stream is on disk, the id made the
    // most recent; null otherwise, and nothing is started.
    std::shared_ptr<streamEntry> complete(const std::string& id);

    // Evicts the least recently requested streams while the lengths known
    // so far add up to more than the disk limit. Requests run it; the route
    // runs it again once a stream's length is known.
    void keepWithinDisk();

    std::mutex streamMu;  // guards streams, streamOrder and serial
    std::map<std::string, std::shared_ptr<streamEntry>> streams;
    std::vector<std::string> streamOrder;  // least recently requested first

private:
    // With streamMu held.
    std::shared_ptr<streamEntry> entryFor(const std::string& id, bool whole);
    void markStreamUsed(const std::string& id);
    void evict(const std::string& id);
    void evictBeyondDisk();

    Options options_;
    std::uint64_t serial_ = 0;  // names each entry's file anew
    ThreadGroup threads_;
};

}  // namespace mervo
