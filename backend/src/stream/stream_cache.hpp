#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace mervo {

// How many streams the cache keeps in memory.
inline constexpr std::size_t streamCacheSize = 4;

// One cached or loading stream. Its load task is the only writer: it stores
// data and err once and then sets ready, which any number of requests wait
// for. The entry's own mutex guards all three; streamMu guards only which
// entries the cache holds.
struct streamEntry {
    // Stores the load's outcome and wakes every waiter. Called once.
    void finish(Result<std::string> loaded);
    // True when the load has ended, and when it ended in an error.
    bool ready();
    bool failed();
    // The load's outcome, or an error as soon as cancel fires.
    Result<std::shared_ptr<const std::string>> wait(std::stop_token cancel);

private:
    std::mutex mutex_;
    std::condition_variable_any readyChanged_;
    bool ready_ = false;
    // One immutable buffer that every answer serves slices of.
    std::shared_ptr<const std::string> data_;
    std::optional<Error> err_;
};

// The streams held in memory: at most streamCacheSize of them, the least
// recently requested evicted first. Any thread may call it; each load runs
// on a thread of its own, so the loader must outlive the cache's loads.
struct StreamCache {
    // Loads one stream's bytes: resolution, fetch and remux.
    using Loader = std::function<Result<std::string>(const std::string& id)>;

    explicit StreamCache(Loader load) : load_(std::move(load)) {}

    // The id's entry, its load started when it has none or its last load
    // failed; the id made the most recent.
    std::shared_ptr<streamEntry> request(const std::string& id);
    // The id's bytes when its load has succeeded, the id made the most
    // recent; null otherwise, and no load is started.
    std::shared_ptr<const std::string> loaded(const std::string& id);

    std::mutex streamMu;  // guards streams and streamOrder
    std::map<std::string, std::shared_ptr<streamEntry>> streams;
    std::vector<std::string> streamOrder;  // least recently requested first

private:
    void markStreamUsed(const std::string& id);  // with streamMu held

    Loader load_;
};

}  // namespace mervo
