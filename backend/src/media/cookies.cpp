/*
 * Runs yt-dlp with the cookies of the person's default browser, and without them when that fails.
 * The system's answer about the default browser is reduced to a short name; for a Firefox fork the
 * profile folder is looked up in its profiles.ini as well. Along this path an empty string means
 * "not found", and it ends in a plain run rather than an error.
 */
#include "media/cookies.hpp"

#include <array>
#include <chrono>
#include <fstream>
#include <sstream>

#include "core/constants.hpp"
#include "core/text.hpp"
#include "platform/default_browser.hpp"
#include "platform/environment.hpp"
#include "platform/system.hpp"

namespace mervo {

namespace {

// The order decides: a fragment that contains another stands before it.
constexpr std::array<std::string_view, 12> browserNames{
    "brave", "edge",      "vivaldi", "opera",    "chromium", "chrome",
    "zen",   "librewolf", "floorp",  "waterfox", "firefox",  "safari",
};

}  // namespace

std::string browserName(std::string_view browserID) {
    std::string lowered = toLowerUnicode(browserID);
    for (std::string_view name : browserNames) {
        if (lowered.find(name) != std::string::npos) return std::string(name);
    }
    return "";
}

// The Default= of an [Install...] section wins at once, wherever it stands; else the first Path=
// counts. With "Path=Profiles/a" in [Profile0] and "Default=Profiles/b" in [Install1], the result
// is Profiles/b under base.
std::string parseProfilesIni(std::string_view text, std::string_view base, PathStyle style) {
    constexpr std::string_view defaultKey = "Default=";
    constexpr std::string_view pathKey = "Path=";
    bool inInstallSection = false;
    std::string fallback;
    for (std::string_view rawLine : splitAll(text, '\n')) {
        std::string_view line = trimSpace(rawLine);
        if (startsWith(line, "[")) {
            // Each section header sets this anew, because a Default= outside an install section
            // must not be taken for a path.
            inInstallSection = startsWith(line, "[Install");
        } else if (inInstallSection && startsWith(line, defaultKey)) {
            return joinPath({base, line.substr(defaultKey.size())}, style);
        } else if (fallback.empty() && startsWith(line, pathKey)) {
            fallback = joinPath({base, line.substr(pathKey.size())}, style);
        }
    }
    return fallback;
}

// On Windows the folder keeps its name; elsewhere it is hidden and in lower case, "LibreWolf"
// giving ".librewolf" under root. An empty root gives "", which firefoxForkProfile passes on.
std::string forkProfilesFolder(std::string_view folder, std::string_view root, PathStyle style) {
    if (root.empty()) return "";
    if (style == PathStyle::windows) return joinPath({root, folder}, style);
    return joinPath({root, "." + toLowerUnicode(folder)}, style);
}

std::string firefoxForkProfile(std::string_view folder) {
    PathStyle style = nativePathStyle();
    std::string base = forkProfilesFolder(folder, browserSettingsRoot(), style);
    if (base.empty()) return "";
    std::ifstream file(std::filesystem::path(base) / "profiles.ini", std::ios::binary);
    if (!file) return "";
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return "";
    return parseProfilesIni(text.str(), base, style);
}

std::string defaultBrowserID() {
    Command query = defaultBrowserQuery();
    hideWindow(query);
    // Whatever went wrong, the output is all that counts: a missing key or
    // tool simply leaves it empty.
    auto run = runCommand(query);
    return run ? run->output : "";
}

std::string cookiesFromBrowser() {
    std::string name = browserName(defaultBrowserID());
    for (const auto& [fork, folder] : firefoxForks) {
        if (name != fork) continue;
        std::string profile = firefoxForkProfile(folder);
        // yt-dlp is told to read the fork as Firefox with an explicit profile. Without a profile
        // the answer is "", not the fork's name, so no cookies are asked for.
        return profile.empty() ? "" : "firefox:" + profile;
    }
    return name;
}

Result<std::string> runYtdlpWithCookies(const std::string& program, const std::vector<std::string>& args,
                                        const YtdlpLimit& limit) {
    std::string source = cookiesFromBrowser();
    if (source.empty()) return runYtdlp(program, args, limit);
    std::vector<std::string> withCookies{"--cookies-from-browser", source};
    withCookies.insert(withCookies.end(), args.begin(), args.end());
    // Taken before the first run, so that its time counts against the total.
    auto started = std::chrono::steady_clock::now();
    YtdlpRun first = runYtdlpWatched(program, withCookies, limit);
    // A browser yt-dlp cannot read is no reason to fail: the plain run
    // decides. A run the limit stopped is not tried again, and the limit is
    // for both runs together.
    if (first.output || first.stoppedByLimit) return std::move(first.output);
    // Of a total of 60 s, a first run that failed after 20 s leaves 40 s for the plain one. With
    // nothing left, the first run's error is the answer; otherwise the plain run's result replaces
    // it.
    YtdlpLimit rest = limit;
    if (rest.total) {
        auto left = *rest.total - (std::chrono::steady_clock::now() - started);
        if (left <= std::chrono::steady_clock::duration::zero()) return std::move(first.output);
        rest.total = left;
    }
    return runYtdlp(program, args, rest);
}

}  // namespace mervo
