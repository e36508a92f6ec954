/*
 * Answers the program's questions about its host from fixed Windows values, environment variables
 * and the C runtime, reading the environment afresh on each call.
 */
#include "platform/system.hpp"

#include "platform/environment.hpp"
#include "platform/search_path.hpp"

namespace mervo {

std::string_view hostPlatformKey() { return "windows"; }

PathStyle nativePathStyle() { return PathStyle::windows; }

std::optional<std::filesystem::path> knownHomeFolder() {
    std::string home = getEnv("USERPROFILE");
    if (home.empty()) return std::nullopt;
    return std::filesystem::path(home);
}

std::string browserSettingsRoot() { return getEnv("AppData"); }

std::vector<std::string> toolLinkFolders() {
    std::vector<std::string> folders;
    // Only an absolute value yields a folder, so a relative one cannot make the search depend on
    // the current directory. The list may end up empty.
    if (std::string local = getEnv("LOCALAPPDATA"); isAbsolute(local, PathStyle::windows)) {
        folders.push_back(joinPath({local, "Microsoft", "WinGet", "Links"}, PathStyle::windows));
    }
    if (std::string programs = getEnv("ProgramFiles"); isAbsolute(programs, PathStyle::windows)) {
        folders.push_back(joinPath({programs, "WinGet", "Links"}, PathStyle::windows));
    }
    return folders;
}

// A Windows session always has its desktop.
bool displayPresent() { return true; }

std::tm localTime(std::time_t moment) {
    std::tm local{};
    // Microsoft's version takes the result first and the time second.
    localtime_s(&local, &moment);
    return local;
}

}  // namespace mervo
