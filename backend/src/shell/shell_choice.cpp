/*
 * Turns a shell's name into its kind and picks a kind from what the machine offers, touching
 * nothing outside its arguments.
 */
#include "shell/shell_choice.hpp"

#include <fmt/format.h>

namespace mervo {

Result<ShellKind> parseShellKind(std::string_view name) {
    if (name == "gtk") return ShellKind::gtk;
    if (name == "browser") return ShellKind::browser;
    if (name == "none") return ShellKind::none;
    return fail(fmt::format("unknown shell \"{}\": expected gtk, browser or none", name));
}

ShellChoice chooseShell(std::optional<ShellKind> requested, const ShellSituation& situation) {
    // A request skips the checks below: gtk without a display still yields gtk, with no
    // fallbackReason, so any failure comes when it is made.
    if (requested) return {.kind = *requested};
    if (!situation.displayPresent) return {.fallbackReason = "no display to open a window on"};
    if (situation.gtkBuilt) return {.kind = ShellKind::gtk};
    if (situation.browserFound) return {.kind = ShellKind::browser};
    return {.fallbackReason = "no Chromium-family browser to open a window with"};
}

}  // namespace mervo
