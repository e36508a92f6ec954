#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "platform/shell.hpp"

namespace mervo {

// The desktop's own services for shells that have no toolkit of their own
// (the browser window): a file dialog of the system and its web browser.

// The chosen files, nullopt when the user cancels; an error when the system
// has no dialog to show.
Result<std::optional<std::vector<std::string>>> showSystemFileDialog(const FileDialogOptions& options);

// Opens a web address in the user's default browser.
Status openInSystemBrowser(const std::string& address);

// The part of the primary screen that windows may take (less task bars),
// in the logical pixels that window sizes are given in.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// nullopt where the system cannot be asked without a toolkit: there the
// desktop places new windows itself.
std::optional<ScreenArea> primaryWorkArea();

// An installed Chromium-family browser that can show the page in app mode:
// on Windows Edge first, from where it is installed; elsewhere from PATH.
std::optional<std::string> findChromiumBrowser();

}  // namespace mervo
