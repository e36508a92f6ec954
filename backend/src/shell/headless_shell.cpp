/*
 * Serves without a window: run() prints the page's address, then sleeps until quit() sets a flag
 * under the shared mutex.
 */
#include "shell/headless_shell.hpp"

#include <cstdio>
#include <thread>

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

Status HeadlessShell::run(const WindowOptions& window) {
    std::printf("Mervo is running at %s\n", window.pageAddress.c_str());
    std::fflush(stdout);
    // Declared before the lock, so on return the mutex is released before the hook is joined; a
    // hook still calling quit() can then finish.
    std::jthread hook = startHook(window, *this);
    std::unique_lock lock(mutex_);
    // The flag lets a quit() made before this wait end it at once.
    quitting_.wait(lock, [this] { return quit_; });
    return {};
}

}  // namespace mervo
