#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mervo {

// What differs between the systems the program runs on, answered by one
// file per platform (posix/system.cpp, windows/system.cpp).

// The key of this system in the tool tables and the update server's
// download paths: "windows", "darwin" or "linux".
std::string_view hostPlatformKey();

// The user's home folder as the platform reports it ($HOME, or
// %USERPROFILE% on Windows); nullopt when the platform does not say.
std::optional<std::filesystem::path> knownHomeFolder();

// The same, "." when unknown.
inline std::filesystem::path homeFolder() { return knownHomeFolder().value_or("."); }

// The folder the user's browser settings live under: the roaming
// application-data folder on Windows, the home folder elsewhere; "" when
// unset.
std::string browserSettingsRoot();

// The folders where the platform's per-user and machine-wide package
// installs put their program links. Folders built from an unset or empty
// variable are left out: a relative entry would let the working directory
// plant programs.
std::vector<std::string> toolLinkFolders();

// True when there is a display to put a window on: $DISPLAY or
// $WAYLAND_DISPLAY names one; a Windows session always has its desktop.
bool displayPresent();

// The moment in the local time zone.
std::tm localTime(std::time_t moment);

}  // namespace mervo
