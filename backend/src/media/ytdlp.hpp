#pragma once

#include <string>
#include <string_view>

namespace mervo {

// The one readable line for a failed yt-dlp run: the text after the last
// "ERROR: " line of its error output; else the whole trimmed error output;
// else a note that it may not be installed, with the launcher's report.
std::string ytdlpError(std::string_view errorOutput, std::string_view runError);

}  // namespace mervo
