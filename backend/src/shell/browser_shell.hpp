#pragma once

#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/desktop.hpp"
#include "shell/window_shell.hpp"

namespace mervo {

// The page in an installed Chromium-family browser's app mode: a window of
// its own without the browser's tabs and bars, with a profile of its own.
// The program ends when that browser process ends.
class BrowserShell final : public WindowShell {
public:
    // browser: the path of the browser program (see findBrowser).
    explicit BrowserShell(std::string browser);

    // MERVO_BROWSER when set, else the first Chromium-family browser on PATH.
    static std::optional<std::string> findBrowser();

    // Starts the browser and returns when it has ended or quit() was called.
    // A browser that ends with a failure status is reported as the error.
    Status run(const WindowOptions& window) override;
    std::string_view profileName() const override { return "browser"; }
    bool addressIsPublic() const override { return true; }

    Result<std::optional<std::vector<std::string>>> pickFiles(const FileDialogOptions& options) override;
    Status openURL(const std::string& address) override;
    void quit() override;

private:
    std::string browser_;
    std::stop_source stop_;
};

// The browser's command-line arguments: the window centred on the screen
// when its area is known. Chromium refuses to run as root with its sandbox,
// so only then is the sandbox switched off.
std::vector<std::string> browserArguments(const WindowOptions& window, bool runningAsRoot,
                                          std::optional<ScreenArea> screen = std::nullopt);

}  // namespace mervo
