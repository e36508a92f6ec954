#include "platform/windows_command_line.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace mervo {

namespace {

bool needsQuotes(std::string_view argument) {
    return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

// The part after the last folder separator.
std::string_view baseName(std::string_view path) {
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string quoteWindowsArgument(std::string_view argument) {
    if (!needsQuotes(argument)) return std::string(argument);
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are escaped, and so is the quote.
        if (c == '"') backslashes = backslashes * 2 + 1;
        quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // Backslashes before the closing quote would escape it.
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

Result<std::string> windowsCommandLine(std::string_view program, const std::vector<std::string>& arguments) {
    if (program.find('"') != std::string_view::npos) {
        return fail(fmt::format("exec: {}: a program name cannot hold a double quote", quoteText(program)));
    }
    std::string line = program.find_first_of(" \t") == std::string_view::npos ? std::string(program)
                                                                              : "\"" + std::string(program) + "\"";
    for (const std::string& argument : arguments) {
        line.push_back(' ');
        line.append(quoteWindowsArgument(argument));
    }
    return line;
}

bool isBatchFile(std::string_view path) {
    std::string name = toLowerUnicode(trimSpace(baseName(path)));
    // Windows ignores trailing dots and spaces in file names: "x.cmd." runs x.cmd.
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name.ends_with(".bat") || name.ends_with(".cmd");
}

}  // namespace mervo
