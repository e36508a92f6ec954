/*
 * Finds out which of the two outside tools are missing and installs them through the platform's
 * package manager. installTools drives the rest: missingTools gives the names, installCommands
 * turns them into command lines, runTool runs these one after another, and missingTools checks the
 * result. Where the platform has no row in installers(), nothing is run, and the error carries a
 * command for a person to type. The names "yt-dlp" and "ffmpeg" tie the steps together, since they
 * select the package in both tables.
 */
#include "setup/tools.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/constants.hpp"
#include "core/text.hpp"
#include "platform/executable_search.hpp"
#include "platform/log.hpp"
#include "platform/process.hpp"
#include "setup/tool_run.hpp"

namespace mervo {

namespace {

// How a platform's package manager installs one package without a prompt.
struct Installer {
    std::string_view platform;
    std::string_view program;
    std::vector<std::string_view> argumentsBefore;  // then the package id
    std::vector<std::string_view> argumentsAfter;
    // Shown to the user as the head of the error, so it says what to do next.
    std::string_view unavailable;  // the message when the program can't be found
};

// The table is static, so the pointers installerFor hands out stay valid for the life of the
// process.
const std::vector<Installer>& installers() {
    static const std::vector<Installer> table{
        {"windows",
         "winget",
         {"install", "--id"},
         {"--exact", "--source", "winget", "--scope", "user", "--silent", "--disable-interactivity",
          "--accept-source-agreements", "--accept-package-agreements"},
         "winget isn't available. Install \"App Installer\" from the Microsoft Store, then try again"},
        {"darwin", "brew", {"install"}, {}, "Homebrew isn't available. Install Homebrew, then try again"},
    };
    return table;
}

// Null means that Mervo can't install on this platform; installCommands and manualInstallCommand
// both branch on it.
const Installer* installerFor(std::string_view platform) {
    for (const Installer& row : installers()) {
        if (row.platform == platform) return &row;
    }
    return nullptr;
}

// A package manager that a person runs in a terminal where Mervo has no
// installer of its own, and the names its repositories give the tools.
struct PackageManager {
    std::string_view program;
    std::string_view install;  // the command line up to the packages
    std::string_view ytDlp;
    std::string_view ffmpeg;
};

// Debian's first: it is also the answer when none of them is found.
const std::vector<PackageManager>& packageManagers() {
    static const std::vector<PackageManager> table{
        {"apt", "sudo apt install", "yt-dlp", "ffmpeg"},
        {"dnf", "sudo dnf install", "yt-dlp", "ffmpeg-free"},
        {"pacman", "sudo pacman -S", "yt-dlp", "ffmpeg"},
        {"zypper", "sudo zypper install", "yt-dlp", "ffmpeg"},
    };
    return table;
}

// Searches anew on each call and takes the first program found in table order, so a machine with
// both apt and dnf gets apt.
const PackageManager& machinePackageManager() {
    for (const PackageManager& row : packageManagers()) {
        if (locateProgram(row.program)) return row;
    }
    return packageManagers().front();
}

// The package id of a tool on a platform, from wingetPackages.
std::string_view packageFor(std::string_view platform, std::string_view tool) {
    for (const auto& row : wingetPackages) {
        if (row.platform == platform) return tool == "yt-dlp" ? row.ytDlp : row.ffmpeg;
    }
    return {};
}

std::string joinedNames(const std::vector<std::string>& names) { return fmt::format("{}", fmt::join(names, " and ")); }

}  // namespace

std::vector<std::string> missingTools(const ToolPrograms& tools) {
    std::vector<std::string> missing;
    // The search uses the configured program name or path, but the list gets the fixed tool name,
    // which the package lookups compare against.
    if (!locateProgram(tools.ytDlp)) missing.emplace_back("yt-dlp");
    if (!locateProgram(tools.ffmpeg)) missing.emplace_back("ffmpeg");
    return missing;
}

Result<std::vector<std::vector<std::string>>> installCommands(const std::vector<std::string>& missing,
                                                              std::string_view platform) {
    const Installer* installer = installerFor(platform);
    if (!installer) {
        // Linux package managers ask for a password, which a window can't
        // answer; the user runs the one command instead.
        return fail(fmt::format(
            "Mervo can't install {} here. Install {} with your package manager ({}), then try again",
            joinedNames(missing), missing.size() > 1 ? "them" : "it", manualInstallCommand(missing, platform)));
    }
    auto program = locateProgram(installer->program);
    if (!program) return failBecause(std::string(installer->unavailable), program.error());

    std::vector<std::vector<std::string>> commands;
    for (const std::string& tool : missing) {
        // The line starts with the program as located, not its bare name. On darwin it becomes
        // that program, "install" and the package id; on Windows the id must directly follow
        // "--id", which is why the arguments are split in two.
        std::vector<std::string> line{*program};
        line.insert(line.end(), installer->argumentsBefore.begin(), installer->argumentsBefore.end());
        line.emplace_back(packageFor(platform, tool));
        line.insert(line.end(), installer->argumentsAfter.begin(), installer->argumentsAfter.end());
        commands.push_back(std::move(line));
    }
    return commands;
}

std::string manualInstallCommand(const std::vector<std::string>& missing, std::string_view platform) {
    // With both tools missing on a machine where dnf is the first manager found, the result is
    // "sudo dnf install yt-dlp ffmpeg-free".
    if (missing.empty() || installerFor(platform)) return {};
    const PackageManager& manager = machinePackageManager();
    std::string command(manager.install);
    for (const std::string& tool : missing) {
        command += ' ';
        command += tool == "yt-dlp" ? manager.ytDlp : manager.ffmpeg;
    }
    return command;
}

std::string lastLine(std::string_view output, std::string_view runError) {
    std::string text(output);
    for (char& c : text) {
        // Progress output redraws a line with a bare '\r'. Made into line ends, these let
        // "10%\rfailed" give "failed" rather than both parts.
        if (c == '\r') c = '\n';
    }
    auto lines = splitAll(trimSpace(text), '\n');
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        std::string_view trimmed = trimSpace(*line);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::string(runError);
}

Status installTools(const ToolPrograms& tools, std::mutex& setupMu, const InstallOptions& options) {
    // Taken before the check for missing tools, so a second caller waits for the first one's
    // installs and then finds nothing left to do.
    std::lock_guard lock(setupMu);
    std::vector<std::string> missing = missingTools(tools);
    if (missing.empty()) return {};
    auto commands = installCommands(missing, options.platform);
    if (!commands) return std::unexpected(commands.error());

    // One deadline for the whole call: with 15 minutes in all, a first install of 10 leaves 5 for
    // the second.
    auto deadline = std::chrono::steady_clock::now() + options.timeout;
    for (const auto& line : *commands) {
        Command command{.program = line.front(), .args = {line.begin() + 1, line.end()}};
        // The remaining time is held at zero or more, as the clock may pass the deadline between
        // two installs.
        command.deadline = std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{});
        ToolRun run = runTool(command);
        logf("setup: {} took {} err={}", fmt::join(line, " "), formatDuration(run.elapsed), run.errorText());
        // Checked before the run's own error, so that a tool ended by the deadline is reported as
        // a timeout and not by the last line of its cut-off output.
        if (run.killed || std::chrono::steady_clock::now() >= deadline) {
            return fail(
                fmt::format("installing {} timed out after {}", joinedNames(missing), formatDuration(options.timeout)));
        }
        if (!run.succeeded()) {
            // The first failure ends the call; tools installed before it stay, and the next call
            // skips those it can find. The message names the program without its folders.
            return fail(fmt::format("{} failed: {}", std::filesystem::path(line.front()).filename().string(),
                                    lastLine(run.output, run.errorText())));
        }
    }

    // A package manager's success doesn't prove that the configured command can now be found, so
    // the same search as at the start decides.
    std::vector<std::string> stillMissing = missingTools(tools);
    if (!stillMissing.empty()) {
        return fail(fmt::format("installed, but {} still can't be found. Restart Mervo and try again",
                                joinedNames(stillMissing)));
    }
    return {};
}

}  // namespace mervo
