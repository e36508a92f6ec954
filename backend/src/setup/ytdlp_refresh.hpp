#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>

namespace mervo {

struct RefreshOptions {
    std::chrono::system_clock::duration interval = std::chrono::hours(24);
    std::chrono::steady_clock::duration timeout = std::chrono::minutes(15);
    // Ends the update under way, silently: the next start refreshes.
    std::stop_token stop;
};

// Lets yt-dlp update itself when the last successful refresh is older than
// the interval, under setupMu. Silent for the user: its only traces are one
// log line and the marker's time (".yt-dlp-updated" in the data folder).
void refreshYtDlp(const std::string& ytDlp, const std::filesystem::path& dataDir, std::mutex& setupMu,
                  const RefreshOptions& options = {});

}  // namespace mervo
