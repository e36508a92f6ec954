#include "setup/ytdlp_refresh.hpp"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/text.hpp"
#include "platform/executable_search.hpp"
#include "platform/log.hpp"
#include "setup/tool_run.hpp"
#include "setup/tools.hpp"

namespace mervo {

namespace {

// The marker's time is that of the last successful refresh.
bool refreshedRecently(const std::filesystem::path& marker, std::chrono::system_clock::duration interval) {
    std::error_code error;
    auto modified = std::filesystem::last_write_time(marker, error);
    if (error) return false;
    return std::filesystem::file_time_type::clock::now() - modified < interval;
}

}  // namespace

void refreshYtDlp(const std::string& ytDlp, const std::filesystem::path& dataDir, std::mutex& setupMu,
                  const RefreshOptions& options) {
    std::lock_guard lock(setupMu);
    std::filesystem::path marker = dataDir / ".yt-dlp-updated";
    if (refreshedRecently(marker, options.interval)) return;
    // A missing yt-dlp is the set-up screen's business, not the log's.
    if (!locateProgram(ytDlp)) return;

    ToolRun run = runTool(Command{.program = ytDlp, .args = {"-U"}, .deadline = options.timeout, .stop = options.stop});
    // Mervo is on its way out: nothing failed, and the next start refreshes.
    if (options.stop.stop_requested()) return;
    logf("setup: {} -U took {} err={}: {}", ytDlp, formatDuration(run.elapsed), run.errorText(),
         lastLine(run.output, run.error.value_or("")));
    if (!run.succeeded()) return;
    // Truncating sets the time to now; a marker that can't be written only
    // means the next start refreshes again.
    std::ofstream(marker, std::ios::trunc);
    std::error_code ignored;
    std::filesystem::last_write_time(marker, std::filesystem::file_time_type::clock::now(), ignored);
}

}  // namespace mervo
