#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "platform/process.hpp"
#include "platform/shell.hpp"

namespace mervo {

// The command lines of the desktop's stand-alone file dialogs and how their
// answers read; kept apart from running them so they are tested as tables.
enum class DialogTool { zenity, kdialog };

Command fileDialogCommand(DialogTool tool, const std::string& program, const FileDialogOptions& options);

// Both tools print one chosen path per line and exit with 0, or exit with 1
// when the user cancels; anything else is a failure of the tool.
Result<std::optional<std::vector<std::string>>> readFileDialogAnswer(const std::string& toolName,
                                                                     const Completion& completion);

}  // namespace mervo
