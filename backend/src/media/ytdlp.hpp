#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace mervo {

// How long one yt-dlp run may go on before it is stopped with everything it
// started: in all, or (for long work) without its progress moving.
struct YtdlpLimit {
    std::optional<std::chrono::steady_clock::duration> total;
    std::function<std::uint64_t()> progress;
    std::chrono::steady_clock::duration stall{};
    // Background work (an import's searches) runs below Mervo's own
    // priority, so that the player's calls keep the processor they need.
    bool yieldsProcessor = false;
    // Ends the run with everything it started when stop is requested.
    std::stop_token stop;
    // Sees what the run prints on standard output as it arrives.
    std::function<void(std::string_view)> onOutput;
};

// A run's output, or its readable error, and whether the limit stopped it.
struct YtdlpRun {
    Result<std::string> output;
    bool stoppedByLimit = false;
};

// Runs the yt-dlp program (a name or path) with "--no-warnings" and args,
// within the limit, and gives what it printed; a failed run gives its one
// readable line (ytdlpError).
Result<std::string> runYtdlp(const std::string& program, const std::vector<std::string>& args,
                             const YtdlpLimit& limit = {});

// The same, telling a run the limit stopped from one that failed by itself.
YtdlpRun runYtdlpWatched(const std::string& program, const std::vector<std::string>& args, const YtdlpLimit& limit);

// The longest error text a failed run gives: the end of a flood of error
// output, where the reason usually stands.
inline constexpr std::size_t maxErrorText = 4096;

// The one readable line for a failed yt-dlp run: the text after the last
// "ERROR: " line of its error output; else the whole trimmed error output;
// else a note that it may not be installed, with the launcher's report.
// Either text is cut to its last maxErrorText bytes. A run that started and
// then ended without a word is not the case of a missing program: runYtdlp
// names how it ended instead.
std::string ytdlpError(std::string_view errorOutput, std::string_view runError);

// Makes the yt-dlp runs started from now on print UTF-8 whatever the
// console's code page, without touching their argument lists: Python reads
// PYTHONIOENCODING for its standard streams.
void askYtDlpForUtf8();

// The lines of what yt-dlp printed, split at "\n". On Windows it ends its
// lines with "\r\n"; the "\r" belongs to the line break, not to the line.
std::vector<std::string_view> outputLines(std::string_view output);

}  // namespace mervo
