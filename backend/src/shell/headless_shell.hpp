#pragma once

#include <condition_variable>
#include <mutex>

#include "shell/window_shell.hpp"

namespace mervo {

// No window: the page is opened by whoever reads the address that run()
// prints. Runs until quit() or an interrupt.
//
// With desktop services the file dialog and the opening of addresses are the
// desktop's own programs, as the browser window has them; the browser tests
// turn them on to drive those paths through stand-in programs on PATH.
class HeadlessShell final : public WindowShell {
public:
    explicit HeadlessShell(bool desktopServices = false) : desktopServices_(desktopServices) {}

    Result<std::optional<std::vector<std::string>>> pickFiles(const FileDialogOptions& options) override;
    Status openURL(const std::string& address) override;
    void quit() override;

    // Prints "Mervo is running at <address>" and blocks until quit() has
    // been called.
    Status run(const WindowOptions& window) override;
    // No web engine of its own, so no profile folder.
    std::string_view profileName() const override { return ""; }

private:
    std::mutex mutex_;
    std::condition_variable quitting_;
    bool quit_ = false;
    const bool desktopServices_;
};

}  // namespace mervo
