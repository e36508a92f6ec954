/*
 * Reads, sets and removes environment variables, and checks for root by the effective user id.
 */
#include "platform/environment.hpp"

#include <unistd.h>

#include <cstdlib>

namespace mervo {

std::optional<std::string> environmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // Unset gives nullopt, while a variable set to nothing gives an empty string.
    if (!value) return std::nullopt;
    return std::string(value);
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace mervo
