#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace mervo {

// Removes the least recently used songs until the folder's songs weigh no
// more than cacheLimit bytes (0 or less: no limit), never the protected one;
// the ids removed. One run at a time, under cacheMu.
std::vector<std::string> trimSongs(const std::filesystem::path& audioDir, std::mutex& cacheMu, std::int64_t cacheLimit,
                                   const std::string& protectedID);

}  // namespace mervo
