#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace mervo {

inline constexpr std::string_view appName = "Mervo";
inline constexpr std::string_view appVersion = MERVO_VERSION;  // from the build

// The container of every song file and stream, and the content type of
// every audio answer.
inline constexpr std::string_view audioExt = "m4a";
inline constexpr std::string_view audioContentType = "audio/mp4";

// A video id is exactly 11 characters, each an ASCII letter, an ASCII digit,
// "_" or "-" (the pattern ^[A-Za-z0-9_-]{11}$).
bool isVideoID(std::string_view text);

// Firefox-based browsers and their folders under the roaming application
// data folder.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> firefoxForks{{
    {"zen", "zen"},
    {"librewolf", "librewolf"},
    {"floorp", "Floorp"},
    {"waterfox", "Waterfox"},
}};

struct WingetPackageRow {
    std::string_view platform;
    std::string_view ytDlp;
    std::string_view ffmpeg;
};

// The package that installs each tool, by platform key.
inline constexpr std::array<WingetPackageRow, 2> wingetPackages{{
    {"windows", "yt-dlp.yt-dlp", "yt-dlp.FFmpeg"},
    {"darwin", "yt-dlp", "ffmpeg"},
}};

}  // namespace mervo
