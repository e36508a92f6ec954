#include "shell/headless_shell.hpp"

#include "platform/desktop.hpp"

namespace mervo {

Result<std::optional<std::vector<std::string>>> HeadlessShell::pickFiles(const FileDialogOptions& options) {
    if (desktopServices_) return showSystemFileDialog(options);
    return fail("can't show a file dialog: Mervo is running without a window");
}

Status HeadlessShell::openURL(const std::string& address) {
    if (desktopServices_) return openInSystemBrowser(address);
    return fail("can't open " + address + ": Mervo is running without a window");
}

void HeadlessShell::quit() {
    std::lock_guard lock(mutex_);
    quit_ = true;
    quitting_.notify_all();
}

void HeadlessShell::run() {
    std::unique_lock lock(mutex_);
    quitting_.wait(lock, [this] { return quit_; });
}

}  // namespace mervo
