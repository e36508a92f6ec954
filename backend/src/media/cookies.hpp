#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "media/ytdlp.hpp"
#include "platform/search_path.hpp"

namespace mervo {

// The value for yt-dlp's "--cookies-from-browser": "" (no cookies), a
// browser name, or "firefox:" and a profile folder for the Firefox-based
// browsers that yt-dlp does not know by name. Worked out afresh on every
// call and never fails: anything missing on the way gives "".
std::string cookiesFromBrowser();

// Runs yt-dlp as runYtdlp does, first with the default browser's cookies
// when there are any; if that run fails, once more without them, unless the
// limit stopped it. A total limit covers both runs.
Result<std::string> runYtdlpWithCookies(const std::string& program, const std::vector<std::string>& args,
                                        const YtdlpLimit& limit = {});

// What the platform's default-browser query printed, "" when it printed
// nothing or could not run.
std::string defaultBrowserID();

// The browser named in that text: the first of brave, edge, vivaldi, opera,
// chromium, chrome, zen, librewolf, floorp, waterfox, firefox, safari that
// occurs in it (lower-cased), so "chromium" wins over "chrome" and the
// Firefox-based browsers over "firefox". "" when none occurs.
std::string browserName(std::string_view browserID);

// The default profile folder of a Firefox-based browser whose folder (as in
// firefoxForks) is given, read from its profiles.ini; "" when unknown.
std::string firefoxForkProfile(std::string_view folder);

// Where a Firefox-based browser keeps profiles.ini. Windows: the folder
// under the roaming application-data folder. Linux: a hidden folder in the
// home folder named after the browser in lower case (~/.zen, ~/.librewolf,
// ~/.floorp, ~/.waterfox), which is where the native packages of these
// browsers keep their profiles. "" when the root is unknown: a relative
// folder would read the profile list from the working directory.
std::string forkProfilesFolder(std::string_view folder, std::string_view root, PathStyle style);

// The default profile named by a profiles.ini text: the first "Default="
// line inside an "[Install…]" section, else the first "Path=" line of the
// file; joined to base in the given path style. "" when neither exists.
std::string parseProfilesIni(std::string_view text, std::string_view base, PathStyle style);

}  // namespace mervo
