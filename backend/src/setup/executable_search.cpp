/*
 * Resolves a command to the path of an executable file. findExecutable decides where to look,
 * candidatesFor which file names to try there, and firstExecutable asks the given predicate about
 * each in turn. findExecutable takes the path style, search path and extensions as arguments, and
 * lookPath supplies them from the running system.
 */
#include "setup/executable_search.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/settings.hpp"
#include "core/text.hpp"
#include "platform/executable.hpp"

namespace mervo {

namespace {

// On Windows a colon counts too, so "C:tool" is taken as a path and isn't looked up in the search
// path.
bool hasSeparator(std::string_view command, PathStyle style) {
    if (style == PathStyle::posix) return command.find('/') != std::string_view::npos;
    return command.find_first_of("/\\:") != std::string_view::npos;
}

// Turns PATHEXT into lower-case extensions with a leading dot: ".EXE; bat;;" gives ".exe" and
// ".bat". A value with nothing but blanks and semicolons gets the default list, just as an empty
// one does.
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
std::vector<std::string> candidatesFor(const std::string& file, std::string_view pathExt, PathStyle style) {
    if (style == PathStyle::posix) return {file};
    std::vector<std::string> extensions = executableExtensions(pathExt);
    std::string lower = toLowerUnicode(file);
    bool hasExtension = std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
        return lower.size() > extension.size() && lower.ends_with(extension);
    });
    std::vector<std::string> candidates;
    // The name as given is tried only when it already ends in a known extension. With the default
    // list "ffmpeg" tries "ffmpeg.com", then "ffmpeg.exe" and so on, while "ffmpeg.exe" tries
    // itself first and then "ffmpeg.exe.com".
    if (hasExtension) candidates.push_back(file);
    for (const std::string& extension : extensions) candidates.push_back(file + extension);
    return candidates;
}

std::optional<std::string> firstExecutable(const std::vector<std::string>& candidates,
                                           const std::function<bool(const std::string&)>& isExecutable) {
    for (const std::string& candidate : candidates) {
        if (isExecutable(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> findExecutable(std::string_view command, std::string_view searchPath,
                                          std::string_view pathExt, PathStyle style,
                                          const std::function<bool(const std::string&)>& isExecutable) {
    if (command.empty()) return std::nullopt;
    if (hasSeparator(command, style)) {
        return firstExecutable(candidatesFor(std::string(command), pathExt, style), isExecutable);
    }
    const char separator = style == PathStyle::windows ? '\\' : '/';
    for (const std::string& folder : splitSearchPath(searchPath, style)) {
        if (!isAbsolute(folder, style)) continue;
        std::string file = folder;
        // Avoids a doubled separator when the folder already ends in one; Windows folders may end
        // in either kind.
        if (file.back() != separator && file.back() != '/') file.push_back(separator);
        file.append(command);
        // All extensions are tried in one folder before the next folder, so the order of folders
        // outweighs the order of extensions.
        if (auto found = firstExecutable(candidatesFor(file, pathExt, style), isExecutable)) return found;
    }
    return std::nullopt;
}

Result<std::string> lookPath(std::string_view command) {
    PathStyle style = nativePathStyle();
    // Both variables are read on each call, so a change to the process's PATH counts from the next
    // lookup.
    auto found = findExecutable(command, getEnv("PATH"), getEnv("PATHEXT"), style, isExecutableFile);
    if (found) return *found;
    if (hasSeparator(command, style)) return fail(fmt::format("exec: \"{}\": no such executable file", command));
    return fail(fmt::format("exec: \"{}\": executable file not found in $PATH", command));
}

}  // namespace mervo
