#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mervo {

// A playable song found on the video service.
struct Song {
    std::string id;
    std::string title;
    std::string artist;
    std::int64_t duration = 0;  // whole seconds
    std::string image;          // thumbnail address

    bool operator==(const Song&) const = default;
};

// One row of an imported playlist export.
struct Track {
    std::string uri;
    std::string title;
    std::string artist;
    std::int64_t duration = 0;  // whole seconds, 0 when unknown

    bool operator==(const Track&) const = default;
};

struct ImportedPlaylist {
    std::string name;
    std::vector<Track> tracks;

    bool operator==(const ImportedPlaylist&) const = default;
};

struct VersionInfo {
    std::string current;
    std::string latest;  // "" when the check failed

    bool operator==(const VersionInfo&) const = default;
};

// Where a video's audio can be fetched from, and the headers the video
// service expects on that request.
struct streamSrc {
    std::string url;
    std::map<std::string, std::string> headers;

    bool operator==(const streamSrc&) const = default;
};

}  // namespace mervo
