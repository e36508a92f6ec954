#pragma once

#include <string_view>

#include "platform/shell.hpp"
#include "shell/window_options.hpp"

namespace mervo {

// A shell that shows the page: it owns the loop that runs until its window
// closes (or, without a window, until it is told to quit).
class WindowShell : public Shell {
public:
    // Shows the page and returns when the window has been closed or quit()
    // was called; calls the window's start-up hook once on a background
    // thread. Once per shell, on the thread that made it.
    virtual Status run(const WindowOptions& window) = 0;

    // The folder of the data folder where its web engine keeps the page's
    // storage and cache.
    virtual std::string_view profileName() const = 0;

    // True when the page's address ends up on a command line, which every
    // local user can read: the address then carries a one-time code
    // instead of the token.
    virtual bool addressIsPublic() const { return false; }
};

}  // namespace mervo
