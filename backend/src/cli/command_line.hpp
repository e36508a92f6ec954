#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace mervo {

// What the user asked for on the command line.
struct Invocation {
    enum class Action { window, serve, call, version, help };
    Action action = Action::window;
    int port = 0;                        // serve: 0 for any free port
    std::string operation;               // call
    std::vector<std::string> arguments;  // call: each read as JSON, else as a JSON string
};

Result<Invocation> parseCommandLine(const std::vector<std::string>& words);

// The JSON array of a call's arguments: a word that is valid JSON is taken as
// it is, any other word as a JSON string.
std::string callArgumentsJson(const std::vector<std::string>& words);

extern const char* const usageText;

}  // namespace mervo
