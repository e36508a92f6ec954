#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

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

}  // namespace mervo
