/*
 * Starts yt-dlp as a child process under a limit and turns every outcome into either its output or
 * one readable error. runYtdlpWatched builds the command, runs it and sorts the result, from a
 * failed start down to a plain success; runYtdlp passes on its output alone and drops the flag
 * that tells whether the limit struck. The text helpers split printed lines and pick the line
 * worth showing from the error output.
 */
#include "media/ytdlp.hpp"

#include <fmt/format.h>

#include "core/text.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"

namespace mervo {

using namespace std::chrono_literals;

void askYtDlpForUtf8() { setEnvironmentVariable("PYTHONIOENCODING", "utf-8"); }

// Gives views into output, not copies, so the caller must keep that text alive while it uses them.
// One "\r" is taken off each line: "a\r\nb" gives "a" and "b".
std::vector<std::string_view> outputLines(std::string_view output) {
    std::vector<std::string_view> lines = splitAll(output, '\n');
    for (std::string_view& line : lines) {
        if (line.ends_with('\r')) line.remove_suffix(1);
    }
    return lines;
}

std::string ytdlpError(std::string_view errorOutput, std::string_view runError) {
    constexpr std::string_view prefix = "ERROR: ";
    std::string_view trimmed = trimSpace(errorOutput);
    auto lines = outputLines(trimmed);
    // Walks backwards, so the first match is the last one printed: "ERROR: a", "note", "ERROR: b"
    // gives "b".
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (startsWith(*line, prefix)) return lastPartOf(line->substr(prefix.size()), maxErrorText);
    }
    if (!trimmed.empty()) return lastPartOf(trimmed, maxErrorText);
    return fmt::format("yt-dlp failed: {} (is yt-dlp installed?)", runError);
}

namespace {

std::string limitMessage(const YtdlpLimit& limit) {
    if (limit.progress)
        return fmt::format("yt-dlp made no progress for {} and was stopped", formatDuration(limit.stall));
    return fmt::format("yt-dlp did not finish within {} and was stopped", formatDuration(limit.total.value_or(0s)));
}

}  // namespace

Result<std::string> runYtdlp(const std::string& program, const std::vector<std::string>& args,
                             const YtdlpLimit& limit) {
    return runYtdlpWatched(program, args, limit).output;
}

YtdlpRun runYtdlpWatched(const std::string& program, const std::vector<std::string>& args, const YtdlpLimit& limit) {
    Command command{.program = program, .args = {"--no-warnings"}};
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.deadline = limit.total;
    command.progress = limit.progress;
    command.stallLimit = limit.stall;
    command.belowNormalPriority = limit.yieldsProcessor;
    command.stop = limit.stop;
    command.onOutput = limit.onOutput;
    hideWindow(command);

    auto run = runCommand(command);
    // Without a result there is no error output to quote, so the empty text leads ytdlpError
    // straight to its note about the installation.
    if (!run) return {failBecause(ytdlpError("", run.error().message()), run.error())};
    // Looked at before output and status, since a stopped run may have left both incomplete. Only
    // this return sets stoppedByLimit.
    if (run->killed) return {fail(limitMessage(limit)), true};
    // Before the status: a flood, failed or not, says more than its last lines.
    if (run->outputCut) return {fail(fmt::format("yt-dlp printed more than {} MiB", maxHeldOutput >> 20))};
    if (!run->succeeded()) {
        // It started, so it is installed: a run killed from outside says so
        // rather than suggesting an installation.
        if (trimSpace(run->errors).empty()) return {fail(fmt::format("yt-dlp failed: {}", run->statusText()))};
        return {fail(ytdlpError(run->errors, run->statusText()))};
    }
    return {std::move(run->output)};
}

}  // namespace mervo
