#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mervo {

// A downloaded song is the file "<id>.m4a" in the audio folder; the ending is
// compared case-sensitively, so "x.M4A" is some other file.
bool isSongFileName(std::string_view name);

// Where the song of that id is, or would be, downloaded.
std::filesystem::path songPath(const std::filesystem::path& audioDir, const std::string& id);

// The id of a song file's name.
std::string songID(std::string_view fileName);

}  // namespace mervo
