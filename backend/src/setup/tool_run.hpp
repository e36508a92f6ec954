#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/process.hpp"

namespace mervo {

// How one run of a tool job ended, in the terms its log line uses.
struct ToolRun {
    std::string output;                // standard output and error together
    std::optional<std::string> error;  // why it failed; none when it succeeded
    bool killed = false;               // ended by its deadline
    std::chrono::steady_clock::duration elapsed{};

    bool succeeded() const { return !error; }
    // The error for a log line: "<nil>" when there is none.
    std::string errorText() const { return error.value_or("<nil>"); }
};

// Runs a tool without a window, output and errors in one buffer, and times it.
ToolRun runTool(Command command);

}  // namespace mervo
