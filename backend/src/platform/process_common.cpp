#include <fmt/format.h>

#include "core/text.hpp"
#include "platform/process.hpp"

namespace mervo {

void hideWindow(Command& command) { command.hiddenWindow = true; }

std::string Completion::statusText() const {
    if (signal == 0) return fmt::format("exit status {}", exitCode);
    if (signal == 9) return "signal: killed";
    if (signal == 15) return "signal: terminated";
    return fmt::format("signal: {}", signal);
}

std::string_view Completion::lastErrorLine() const {
    std::string_view text = trimSpace(errors);
    return text.substr(text.rfind('\n') + 1);
}

}  // namespace mervo
