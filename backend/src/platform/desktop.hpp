#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "shell/shell.hpp"

namespace mervo {

// The desktop's own services for shells that have no toolkit of their own
// (the browser window): a file dialog of the system and its web browser.

// The chosen files, nullopt when the user cancels; an error when the system
// has no dialog to show.
Result<std::optional<std::vector<std::string>>> showSystemFileDialog(const FileDialogOptions& options);

// Opens a web address in the user's default browser.
Status openInSystemBrowser(const std::string& address);

// The first program of the list found on PATH, as a full path.
std::optional<std::string> findProgram(const std::vector<std::string>& names);

// An installed Chromium-family browser that can show the page in app mode:
// on Windows Edge first, from where it is installed; elsewhere from PATH.
std::optional<std::string> findChromiumBrowser();

}  // namespace mervo
