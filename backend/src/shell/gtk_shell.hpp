#pragma once

#include <memory>

#include "shell/window_shell.hpp"

namespace mervo {

// A native window with a WebKitGTK web view. GTK itself lives on the thread
// that created the shell (the program's main thread), which is the thread
// that must call run(); every other member may be called from any thread and
// posts its work to that thread's main loop.
class GtkShell final : public WindowShell {
public:
    struct Options {
        WindowOptions window;
        // Lets WebKitWebDriver drive the window (the --automation switch).
        bool automation = false;
    };

    // Connects to the display; fails when there is none.
    static Result<std::unique_ptr<GtkShell>> create(bool automation);
    ~GtkShell() override;

    Status run(const WindowOptions& window) override;
    std::string_view profileName() const override { return "webkit"; }

    Result<std::optional<std::vector<std::string>>> pickFiles(const FileDialogOptions& options) override;
    Status openURL(const std::string& address) override;
    void quit() override;

    struct Impl;

private:
    explicit GtkShell(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Whether this build has the gtk window, and the window itself; a build
// without WebKitGTK compiles without_gtk.cpp in place of gtk_shell.cpp.
bool gtkShellBuilt();
Result<std::unique_ptr<WindowShell>> makeGtkShell(bool automation);

}  // namespace mervo
