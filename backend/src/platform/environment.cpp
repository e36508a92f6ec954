/*
 * Reads variables with unset reduced to "", so envOr treats unset and empty alike.
 */
#include "platform/environment.hpp"

namespace mervo {

std::string getEnv(const char* name) { return environmentVariable(name).value_or(""); }

std::string envOr(const char* name, std::string fallback) {
    std::string value = getEnv(name);
    return value.empty() ? fallback : value;
}

}  // namespace mervo
