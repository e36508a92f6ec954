#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace mervo {

struct FileDialogOptions {
    std::string title;
    std::string filterName;     // "Spotify playlist (*.csv)"
    std::string filterPattern;  // "*.csv"
    std::string defaultFolder;
};

// What the program needs of whatever shows the page: a window, a browser in
// app mode, or nothing at all. Every member may be called from any thread.
class Shell {
public:
    virtual ~Shell() = default;

    // The chosen files; nullopt when the user cancels.
    virtual Result<std::optional<std::vector<std::string>>> pickFiles(const FileDialogOptions& options) = 0;
    // Opens an address in the system's web browser.
    virtual Status openURL(const std::string& address) = 0;
    // Ends the shell's run, which ends the program.
    virtual void quit() = 0;
};

}  // namespace mervo
