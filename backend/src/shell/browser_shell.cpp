/*
 * Shows the page by running an installed browser as a child process and waiting for it to end.
 * run() builds the command line from the window options, the root check and the work area, then
 * blocks in runCommand; quit() stops that command through the token it was given. A stop source
 * can't be reset, so after quit() a later run() gets a token that is already stopped.
 */
#include "shell/browser_shell.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "platform/desktop.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"

namespace mervo {

namespace {

// A window larger than the area starts at its top left corner.
std::string centredPosition(const ScreenArea& screen, int width, int height) {
    // On an area 1920 wide that starts at 0, a window 1280 wide goes to x = 320. One 2000 wide
    // gives -40, which max raises to 0, leaving the area's own left edge.
    return fmt::format("--window-position={},{}", screen.left + std::max(0, (screen.width - width) / 2),
                       screen.top + std::max(0, (screen.height - height) / 2));
}

}  // namespace

std::vector<std::string> browserArguments(const WindowOptions& window, bool runningAsRoot,
                                          std::optional<ScreenArea> screen) {
    std::vector<std::string> args{
        "--app=" + window.pageAddress,
        "--user-data-dir=" + window.profileFolder,
        fmt::format("--window-size={},{}", window.width, window.height),
        "--no-first-run",
        "--no-default-browser-check",
        // Songs start from the queue without a click.
        "--autoplay-policy=no-user-gesture-required",
    };
    if (screen) args.push_back(centredPosition(*screen, window.width, window.height));
    if (runningAsRoot) args.push_back("--no-sandbox");
    return args;
}

BrowserShell::BrowserShell(std::string browser) : browser_(std::move(browser)) {}

std::optional<std::string> BrowserShell::findBrowser() {
    // A variable set to nothing counts as unset.
    if (std::string chosen = getEnv("MERVO_BROWSER"); !chosen.empty()) return chosen;
    return findChromiumBrowser();
}

Status BrowserShell::run(const WindowOptions& window) {
    // The jthread joins when it goes out of scope, so each return below first waits for the hook
    // to finish.
    std::jthread hook = startHook(window, *this);
    // The browser's own chatter on standard error is kept, not shown: the
    // last line of it explains a failed start.
    auto completion = runCommand(Command{.program = browser_,
                                         .args = browserArguments(window, runningAsRoot(), primaryWorkArea()),
                                         .stop = stop_.get_token()});
    if (!completion) return wrap("can't start the browser", completion.error());
    // A killed browser counts as a normal end, whatever its exit status.
    if (completion->killed || completion->succeeded()) return {};
    std::string_view reason = completion->lastErrorLine();
    return fail(fmt::format("the browser {} ended with {}{}{}", browser_, completion->statusText(),
                            reason.empty() ? "" : ": ", reason));
}

Result<std::optional<std::vector<std::string>>> BrowserShell::pickFiles(const FileDialogOptions& options) {
    return showSystemFileDialog(options);
}

Status BrowserShell::openURL(const std::string& address) { return openInSystemBrowser(address); }

void BrowserShell::quit() { stop_.request_stop(); }

}  // namespace mervo
