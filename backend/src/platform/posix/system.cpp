/*
 * Answers the platform questions for POSIX systems, mostly from environment variables that are
 * read again on every call. The tool folders go to extendPath, which adds them to PATH.
 */
#include "platform/system.hpp"

#include "platform/environment.hpp"
#include "platform/search_path.hpp"

namespace mervo {

std::string_view hostPlatformKey() {
#if defined(__APPLE__)
    return "darwin";
#else
    return "linux";
#endif
}

PathStyle nativePathStyle() { return PathStyle::posix; }

std::optional<std::filesystem::path> knownHomeFolder() {
    std::string home = getEnv("HOME");
    if (home.empty()) return std::nullopt;
    return std::filesystem::path(home);
}

std::string browserSettingsRoot() { return getEnv("HOME"); }

std::vector<std::string> toolLinkFolders() {
    std::vector<std::string> folders;
    // An empty or relative HOME adds no folder: joinPath skips empty elements, so "" would give
    // the relative ".local/bin".
    if (std::string home = getEnv("HOME"); isAbsolute(home, PathStyle::posix)) {
        folders.push_back(joinPath({home, ".local", "bin"}, PathStyle::posix));
    }
#ifdef __APPLE__
    folders.push_back("/opt/homebrew/bin");
    folders.push_back("/usr/local/bin");
#endif
    return folders;
}

bool displayPresent() { return !getEnv("DISPLAY").empty() || !getEnv("WAYLAND_DISPLAY").empty(); }

std::tm localTime(std::time_t moment) {
    std::tm local{};
    // Fills our own struct, not a static one shared between threads.
    localtime_r(&moment, &local);
    return local;
}

}  // namespace mervo
