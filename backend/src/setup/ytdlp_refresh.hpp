#pragma once

#include <chrono>

namespace mervo {

class App;

struct RefreshOptions {
    std::chrono::system_clock::duration interval = std::chrono::hours(24);
    std::chrono::steady_clock::duration timeout = std::chrono::minutes(15);
};

// Lets yt-dlp update itself when the last successful refresh is older than
// the interval, under setupMu. Silent for the user: its only traces are one
// log line and the marker's time.
void refreshYtDlp(App& app, const RefreshOptions& options = {});

}  // namespace mervo
