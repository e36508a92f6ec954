#pragma once

#include <optional>
#include <string>

namespace mervo {

// The process's environment in UTF-8 on every platform. Changes are seen by
// the programs started afterwards.
std::optional<std::string> environmentVariable(const std::string& name);
// nullopt removes the variable. On Windows an empty value removes it too.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);

// The value of an environment variable, "" when it is unset.
std::string getEnv(const char* name);

// The value of the variable when it is set and not empty, else the fallback.
std::string envOr(const char* name, std::string fallback);

// True when the process runs as the POSIX superuser; never on Windows.
bool runningAsRoot();

}  // namespace mervo
