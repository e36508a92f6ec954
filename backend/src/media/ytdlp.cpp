#include "media/ytdlp.hpp"

#include <fmt/format.h>

#include "core/app.hpp"
#include "core/text.hpp"
#include "platform/process.hpp"

namespace mervo {

std::string ytdlpError(std::string_view errorOutput, std::string_view runError) {
    constexpr std::string_view prefix = "ERROR: ";
    std::string_view trimmed = trimSpace(errorOutput);
    auto lines = splitAll(trimmed, '\n');
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (startsWith(*line, prefix)) return std::string(line->substr(prefix.size()));
    }
    if (!trimmed.empty()) return std::string(trimmed);
    return fmt::format("yt-dlp failed: {} (is yt-dlp installed?)", runError);
}

Result<std::string> App::ytdlp(const std::vector<std::string>& args) {
    Command command{.program = ytDlp, .args = {"--no-warnings"}};
    command.args.insert(command.args.end(), args.begin(), args.end());
    hideWindow(command);

    auto run = runCommand(command);
    if (!run) return fail(ytdlpError("", run.error().message()));
    if (!run->succeeded()) return fail(ytdlpError(run->errors, run->statusText()));
    return std::move(run->output);
}

}  // namespace mervo
