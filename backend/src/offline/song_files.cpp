/*
 * Turns a song's id into its file name and back by adding or cutting the audio extension.
 */
#include "offline/song_files.hpp"

#include "core/constants.hpp"

namespace mervo {

namespace {

const std::string songFileEnding = "." + std::string(audioExt);

}  // namespace

bool isSongFileName(std::string_view name) { return name.ends_with(songFileEnding); }

std::filesystem::path songPath(const std::filesystem::path& audioDir, const std::string& id) {
    return audioDir / (id + songFileEnding);
}

std::string songID(std::string_view fileName) {
    // The ending is cut by length alone, so the name must already satisfy isSongFileName.
    return std::string(fileName.substr(0, fileName.size() - songFileEnding.size()));
}

}  // namespace mervo
