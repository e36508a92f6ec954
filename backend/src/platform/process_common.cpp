/*
 * Holds the process logic that needs no system call: capping captured output, deciding when a run
 * is overdue and wording how it ended. A run loop can sleep until nextCheck() and then ask
 * exceeded(), which also records any progress made.
 */
#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "core/text.hpp"
#include "platform/process.hpp"

namespace mervo {

void hideWindow(Command& command) { command.hiddenWindow = true; }

std::string Completion::statusText() const {
    // Windows exit codes are unsigned 32-bit values, and the large ones are
    // status codes (0xc0000005) best read in hex.
    auto code = static_cast<std::uint32_t>(exitCode);
    if (signal == 0)
        return code > 0xffff ? fmt::format("exit status 0x{:x}", code) : fmt::format("exit status {}", code);
    if (signal == 9) return "signal: killed";
    if (signal == 15) return "signal: terminated";
    return fmt::format("signal: {}", signal);
}

void holdOutput(std::string& buffer, std::string_view piece, bool& cut) {
    // The inner min keeps the subtraction from wrapping if the buffer is already over the limit.
    // Output that exactly fills the room is not marked as cut.
    std::size_t room = maxHeldOutput - std::min(buffer.size(), maxHeldOutput);
    if (piece.size() > room) cut = true;
    buffer.append(piece.substr(0, room));
}

// Only a reference is kept, so the command must outlive this object.
RunLimits::RunLimits(const Command& command) : command_(command), lastMove_(std::chrono::steady_clock::now()) {
    if (command.deadline) deadline_ = lastMove_ + *command.deadline;
    if (command.progress) lastProgress_ = command.progress();
}

std::optional<std::chrono::steady_clock::time_point> RunLimits::nextCheck() const {
    if (!command_.progress) return deadline_;
    auto soon = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    return deadline_ ? std::min(*deadline_, soon) : soon;
}

bool RunLimits::exceeded() {
    auto now = std::chrono::steady_clock::now();
    if (deadline_ && now >= *deadline_) return true;
    if (!command_.progress) return false;
    if (std::uint64_t progress = command_.progress(); progress != lastProgress_) {
        lastProgress_ = progress;
        lastMove_ = now;
    }
    // Any change of value, even a drop, restarts the stall clock above.
    return now - lastMove_ >= command_.stallLimit;
}

std::string_view Completion::lastErrorLine() const {
    std::string_view text = trimSpace(errors);
    // Without a newline, npos + 1 wraps to 0 and the whole text is returned.
    return text.substr(text.rfind('\n') + 1);
}

}  // namespace mervo
