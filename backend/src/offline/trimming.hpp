#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace mervo {

// The songs that a trim to a limit would remove, oldest first, and the
// bytes they take.
struct TrimPlan {
    std::vector<std::string> ids;
    std::int64_t bytes = 0;

    bool operator==(const TrimPlan&) const = default;
};

// Removes the least recently used songs until the folder's songs weigh no
// more than cacheLimit bytes (0 or less: no limit), never the protected one;
// the ids removed. One run at a time, under cacheMu.
std::vector<std::string> trimSongs(const std::filesystem::path& audioDir, std::mutex& cacheMu, std::int64_t cacheLimit,
                                   const std::string& protectedID);

// What trimming to cacheLimit would remove now, without removing anything:
// the page asks before a lower limit deletes songs.
TrimPlan planTrim(const std::filesystem::path& audioDir, std::mutex& cacheMu, std::int64_t cacheLimit);

}  // namespace mervo
