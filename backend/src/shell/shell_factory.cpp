/*
 * Gathers what the machine offers for choosing a shell, then builds the shell of a given kind;
 * failures come back as results.
 */
#include "shell/shell_factory.hpp"

#include "platform/environment.hpp"
#include "platform/system.hpp"
#include "shell/browser_shell.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/headless_shell.hpp"

namespace mervo {

ShellSituation currentShellSituation() {
    return {.gtkBuilt = gtkShellBuilt(),
            .displayPresent = displayPresent(),
            .browserFound = BrowserShell::findBrowser().has_value()};
}

Result<std::unique_ptr<WindowShell>> makeShell(ShellKind kind, bool automation) {
    switch (kind) {
        case ShellKind::gtk: return makeGtkShell(automation);
        case ShellKind::browser: {
            // Searched anew, as the kind may have been requested without a browser being present.
            std::optional<std::string> browser = BrowserShell::findBrowser();
            if (!browser) return fail("can't open the window: no Chromium-family browser is installed");
            return std::make_unique<BrowserShell>(*browser);
        }
        case ShellKind::none: break;
    }
    // Only none gets here, since the other cases return; desktop services need the variable to be
    // exactly "1".
    return std::make_unique<HeadlessShell>(getEnv("MERVO_DESKTOP_SERVICES") == "1");
}

}  // namespace mervo
