/*
 * Turns a command into an ordered list of files it may stand for and takes the first one that a
 * test accepts. programCandidates works from the strings it is given and findExecutable applies
 * the caller's test; locateProgram and findProgram feed them the process's own PATH, PATHEXT and
 * path style. The order of the candidates decides which of several matching programs is found.
 */
#include "platform/executable_search.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/text.hpp"
#include "platform/environment.hpp"
#include "platform/executable.hpp"
#include "platform/windows_command_line.hpp"

namespace mervo {

namespace {

// Lower-cases the entries and gives each a leading dot: ".EXE; bat;" becomes ".exe" and ".bat". A
// list of nothing but separators and spaces counts as empty and gets the default.
std::vector<std::string> executableExtensions(std::string_view pathExt) {
    std::vector<std::string> extensions;
    for (std::string_view extension : splitAll(pathExt, ';')) {
        extension = trimSpace(extension);
        if (extension.empty()) continue;
        std::string lower = toLowerUnicode(extension);
        if (lower.front() != '.') lower.insert(lower.begin(), '.');
        extensions.push_back(std::move(lower));
    }
    if (extensions.empty()) extensions = {".com", ".exe", ".bat", ".cmd"};
    return extensions;
}

// The file names to try for one command in one place, in order.
void addCandidates(std::vector<std::string>& candidates, const std::string& file, std::string_view pathExt,
                   PathStyle style) {
    if (style == PathStyle::posix) {
        candidates.push_back(file);
        return;
    }
    std::vector<std::string> extensions = executableExtensions(pathExt);
    std::string lower = toLowerUnicode(file);
    bool hasExtension = std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
        return lower.size() > extension.size() && lower.ends_with(extension);
    });
    // The extensions are appended even to a name that has one: "tool.exe" is tried as itself, then
    // as "tool.exe.com" and so on, while plain "tool" starts at "tool.com" and is not tried bare.
    if (hasExtension) candidates.push_back(file);
    for (const std::string& extension : extensions) candidates.push_back(file + extension);
}

}  // namespace

bool hasFolderPart(std::string_view command, PathStyle style) {
    if (style == PathStyle::posix) return command.find('/') != std::string_view::npos;
    // The colon makes a drive-relative name such as "C:tool" a path too, so it is not appended to
    // the search folders.
    return command.find_first_of("/\\:") != std::string_view::npos;
}

std::vector<std::string> programCandidates(std::string_view command, std::string_view searchPath,
                                           std::string_view pathExt, PathStyle style) {
    std::vector<std::string> candidates;
    if (command.empty()) return candidates;
    if (hasFolderPart(command, style)) {
        addCandidates(candidates, std::string(command), pathExt, style);
        return candidates;
    }
    const char separator = style == PathStyle::windows ? '\\' : '/';
    for (const std::string& folder : splitSearchPath(searchPath, style)) {
        if (!isAbsolute(folder, style)) continue;
        std::string file = folder;
        // A folder that already ends in a separator, such as "/" or "C:\", gets no second one; on
        // Windows a forward slash counts as well.
        if (file.back() != separator && file.back() != '/') file.push_back(separator);
        file.append(command);
        addCandidates(candidates, file, pathExt, style);
    }
    return candidates;
}

std::optional<std::string> findExecutable(std::string_view command, std::string_view searchPath,
                                          std::string_view pathExt, PathStyle style,
                                          const std::function<bool(const std::string&)>& isExecutable) {
    for (const std::string& candidate : programCandidates(command, searchPath, pathExt, style)) {
        if (isExecutable(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string programNotFound(std::string_view command, PathStyle style) {
    std::string_view variable = style == PathStyle::windows ? "%PATH%" : "$PATH";
    return fmt::format("exec: \"{}\": executable file not found in {}", command, variable);
}

Result<std::string> locateProgram(std::string_view command) {
    PathStyle style = nativePathStyle();
    auto found = findExecutable(command, getEnv("PATH"), getEnv("PATHEXT"), style, isExecutableFile);
    if (found) return *found;
    // Such a command was not looked up in PATH, so the error does not mention the variable.
    if (hasFolderPart(command, style)) return fail(fmt::format("exec: \"{}\": no such executable file", command));
    return fail(programNotFound(command, style));
}

std::optional<std::string> findProgram(const std::vector<std::string>& names) {
    PathStyle style = nativePathStyle();
    // Batch files are refused inside the test rather than after the search, so the search goes on:
    // a "tool.bat" in an early folder does not hide a "tool.exe" in a later one.
    auto startable = [style](const std::string& file) {
        return isExecutableFile(file) && !(style == PathStyle::windows && isBatchFile(file));
    };
    // Every folder is searched for one name before the next name is tried, so the order of the
    // list outranks the order of PATH.
    for (const std::string& name : names) {
        if (auto found = findExecutable(name, getEnv("PATH"), getEnv("PATHEXT"), style, startable)) return found;
    }
    return std::nullopt;
}

}  // namespace mervo
