#pragma once

#include <memory>

#include "core/error.hpp"
#include "shell/shell_choice.hpp"
#include "shell/window_shell.hpp"

namespace mervo {

// What this machine offers a window now.
ShellSituation currentShellSituation();

// The shell of the kind, ready to run on this thread. automation lets
// WebKitWebDriver drive the gtk window.
Result<std::unique_ptr<WindowShell>> makeShell(ShellKind kind, bool automation);

}  // namespace mervo
