/*
 * Builds the command line of a zenity or kdialog file dialog and reads the finished tool's answer
 * back. Each tool is told to print one path per line, the form that readFileDialogAnswer splits,
 * so the separator arguments and the parser must change together.
 */
#include "platform/dialog_tools.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace mervo {
namespace {

std::vector<std::string> zenityArguments(const FileDialogOptions& options) {
    std::vector<std::string> args{"--file-selection", "--multiple", "--separator=\n", "--title=" + options.title};
    if (!options.filterPattern.empty()) {
        args.push_back(fmt::format("--file-filter={} | {}", options.filterName, options.filterPattern));
    }
    // A trailing slash opens the folder itself rather than selecting it.
    if (!options.defaultFolder.empty()) args.push_back("--filename=" + options.defaultFolder + "/");
    return args;
}

// The start folder is a positional argument with the filter right after it, so "." fills its place
// when no folder is given; otherwise the filter would be read as the folder. The filter's pattern
// comes first here, its name first in zenity's.
std::vector<std::string> kdialogArguments(const FileDialogOptions& options) {
    std::vector<std::string> args{"--title", options.title, "--getopenfilename",
                                  options.defaultFolder.empty() ? "." : options.defaultFolder};
    if (!options.filterPattern.empty()) args.push_back(options.filterPattern + "|" + options.filterName);
    args.insert(args.end(), {"--multiple", "--separate-output"});
    return args;
}

}  // namespace

Command fileDialogCommand(DialogTool tool, const std::string& program, const FileDialogOptions& options) {
    return Command{.program = program,
                   .args = tool == DialogTool::zenity ? zenityArguments(options) : kdialogArguments(options)};
}

Result<std::optional<std::vector<std::string>>> readFileDialogAnswer(const std::string& toolName,
                                                                     const Completion& completion) {
    // Checked before succeeded(), so a cancel is not reported as an error.
    if (completion.exitCode == 1) return std::nullopt;
    if (!completion.succeeded()) {
        std::string_view reason = completion.lastErrorLine();
        return fail(
            fmt::format("{} failed: {}{}{}", toolName, completion.statusText(), reason.empty() ? "" : ": ", reason));
    }
    std::vector<std::string> chosen;
    for (std::string_view line : splitAll(completion.output, '\n')) {
        // Empty pieces are dropped, such as the one after a final newline: "/a\n/b\n" gives two
        // paths.
        if (!line.empty()) chosen.emplace_back(line);
    }
    return chosen;
}

}  // namespace mervo
