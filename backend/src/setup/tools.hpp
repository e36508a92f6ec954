#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "platform/system.hpp"

namespace mervo {

// The outside tools the program drives, each a program name or a path.
struct ToolPrograms {
    std::string ytDlp;
    std::string ffmpeg;
};

// The tools whose command the executable search can't resolve, in the order
// yt-dlp, ffmpeg.
std::vector<std::string> missingTools(const ToolPrograms& tools);

// The command lines that install the missing tools with the platform's
// package manager, one per tool, in order. Fails when the package manager
// can't be found, or when the platform has none that can install without
// asking for a password.
Result<std::vector<std::vector<std::string>>> installCommands(const std::vector<std::string>& missing,
                                                              std::string_view platform);

// Where the platform has no installer that Mervo may run without a password,
// the command that installs the missing tools with the machine's package
// manager, for a person to run in a terminal (Debian's when none is found);
// empty where Mervo installs them itself, or when nothing is missing.
std::string manualInstallCommand(const std::vector<std::string>& missing, std::string_view platform);

// One line that says how a tool's run ended: the last non-blank line of its
// output, else the text of its run error.
std::string lastLine(std::string_view output, std::string_view runError);

struct InstallOptions {
    std::string_view platform = hostPlatformKey();
    // For all installs of one call together, not per tool.
    std::chrono::steady_clock::duration timeout = std::chrono::minutes(15);
};

// Installs whatever is missing, one tool job at a time under setupMu, and
// succeeds when both tools are found afterwards.
Status installTools(const ToolPrograms& tools, std::mutex& setupMu, const InstallOptions& options = {});

}  // namespace mervo
