#pragma once

#include <functional>
#include <string>
#include <thread>

namespace mervo {

class Shell;

// What a shell with a window is given: the page to show and how its window
// looks. The sizes are in logical pixels.
struct WindowOptions {
    std::string title = "Mervo";
    int width = 1280;
    int height = 800;
    int minWidth = 900;
    int minHeight = 600;
    // The page's address with its token or one-time code, and the origin
    // that navigation is held to ("http://127.0.0.1:<port>").
    std::string pageAddress;
    std::string origin;
    // Where the web engine keeps the page's storage (its preferences) and
    // cache: a folder of the data folder, so every start sees the same.
    std::string profileFolder;
    // Called once on a background thread after the window and the page's
    // first load have started; it gets the shell as its context.
    std::function<void(Shell&)> startup;
};

// Runs the window's start-up hook on a thread of its own, joined when the
// returned thread goes, so the hook never outlives the shell's run; no
// thread when there is no hook.
inline std::jthread startHook(const WindowOptions& window, Shell& shell) {
    if (!window.startup) return {};
    return std::jthread([startup = window.startup, &shell] { startup(shell); });
}

}  // namespace mervo
