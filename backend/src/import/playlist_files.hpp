#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"

namespace mervo {

class Shell;

// Lets the person choose playlist exports in the shell's file dialog; the
// chosen paths, nullopt when they cancel. Fails when there is no shell.
Result<std::optional<std::vector<std::string>>> pickPlaylists(Shell* shell);

// Reads and parses the playlist export at path.
Result<ImportedPlaylist> readPlaylist(const std::string& path);

}  // namespace mervo
