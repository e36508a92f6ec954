#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace mervo {

// The kinds of shell that can show the page.
enum class ShellKind { gtk, browser, none };

Result<ShellKind> parseShellKind(std::string_view name);

// What this machine offers a window.
struct ShellSituation {
    bool gtkBuilt = false;        // this executable has the WebKitGTK window
    bool displayPresent = false;  // a display to put a window on
    bool browserFound = false;    // an installed Chromium-family browser
};

struct ShellChoice {
    ShellKind kind = ShellKind::none;
    // Why no window is opened when none was asked for; empty otherwise.
    std::string fallbackReason;
};

// The user's choice when given; else the native window, else a browser's
// app-mode window, else no window at all.
ShellChoice chooseShell(std::optional<ShellKind> requested, const ShellSituation& situation);

}  // namespace mervo
