#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "shell/shell_choice.hpp"

namespace mervo {

// What the user asked for on the command line.
struct Invocation {
    enum class Action { window, serve, call, version, help };
    Action action = Action::window;
    int port = 0;                        // serve: 0 for any free port
    std::string operation;               // call
    std::vector<std::string> arguments;  // call: each read as JSON, else as a JSON string
    std::optional<ShellKind> shell;      // window: --shell, else chosen by what the machine has
    bool automation = false;             // window: --automation, for WebKitWebDriver
};

Result<Invocation> parseCommandLine(const std::vector<std::string>& words);

// The JSON array of a call's arguments: a word that is valid JSON is taken as
// it is, any other word as a JSON string.
std::string callArgumentsJson(const std::vector<std::string>& words);

extern const char* const usageText;

}  // namespace mervo
