#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error.hpp"
#include "core/records.hpp"

namespace mervo {

class App;

// The update server's name for this system: "windows", "macos" or "linux".
std::string_view updatePlatformName();

// A text escaped for a query string: letters, digits and "-_.~" as they
// are, a space as "+", every other byte as %XX.
std::string queryEscape(std::string_view text);

// The manifest's address: its query keys in key order.
std::string manifestAddress(std::string_view server, std::string_view platform, std::string_view version);

// The running version and the newest one the update server offers; latest
// is empty when the server gave no usable answer. Never fails.
VersionInfo checkVersion(std::string_view platform = updatePlatformName(),
                         std::chrono::milliseconds limit = std::chrono::seconds(5));

// Saves the platform's newest executable at destination.
Status download(std::string_view platform, const std::filesystem::path& destination,
                std::chrono::milliseconds limit = std::chrono::minutes(10));

// Moves a file; tests stand in a failing one.
using RenameFile = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

inline std::error_code renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
}

struct UpdateOptions {
    std::string_view platform = updatePlatformName();
    std::chrono::milliseconds limit = std::chrono::minutes(10);  // the download, body included
    RenameFile rename = renameFile;
};

// Downloads the newest executable beside the running one as ".new", checks
// its signature and swaps it in, keeping the running one as ".old". The name
// is historical: the same rename dance runs on every platform.
Status updateWindows(const std::filesystem::path& executable, const UpdateOptions& options = {});

// The previous version stays behind as "<executable>.old" after an update;
// while it is still running the delete fails and a later start retries.
void removeReplacedExecutable(const std::filesystem::path& executable);

// Moves the running executable aside as ".old" and the new file into its
// place; when the second move fails, the executable is put back. Windows
// lets a running program's file be renamed, never deleted, which is why the
// old one stays until the next start.
Status swapExecutable(const std::filesystem::path& executable, const std::filesystem::path& newFile,
                      const RenameFile& rename = renameFile);

}  // namespace mervo
