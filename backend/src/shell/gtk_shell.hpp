#pragma once

#include <memory>

#include "platform/shell.hpp"
#include "shell/window_options.hpp"

namespace mervo {

// A native window with a WebKitGTK web view. GTK itself lives on the thread
// that created the shell (the program's main thread), which is the thread
// that must call run(); every other member may be called from any thread and
// posts its work to that thread's main loop.
class GtkShell final : public Shell {
public:
    struct Options {
        WindowOptions window;
        // Lets WebKitWebDriver drive the window (the --automation switch).
        bool automation = false;
    };

    // Connects to the display; fails when there is none.
    static Result<std::unique_ptr<GtkShell>> create();
    ~GtkShell() override;

    // Shows the page and returns when the window has been closed or quit()
    // was called. Once per shell.
    Status run(Options options);

    Result<std::optional<std::vector<std::string>>> pickFiles(const FileDialogOptions& options) override;
    Status openURL(const std::string& address) override;
    void quit() override;

    struct Impl;

private:
    explicit GtkShell(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace mervo
