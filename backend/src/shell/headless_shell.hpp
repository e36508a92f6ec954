#pragma once

#include <condition_variable>
#include <mutex>

#include "shell/shell.hpp"

namespace mervo {

// No window: the page is opened by whoever reads the printed address. Runs
// until quit() or an interrupt.
class HeadlessShell final : public Shell {
public:
    Result<std::optional<std::vector<std::string>>> pickFiles(const FileDialogOptions& options) override;
    Status openURL(const std::string& address) override;
    void quit() override;

    // Blocks until quit() has been called.
    void run();

private:
    std::mutex mutex_;
    std::condition_variable quitting_;
    bool quit_ = false;
};

}  // namespace mervo
