#pragma once

#include <optional>
#include <string>

namespace mervo {

// The process's environment in UTF-8 on every platform. Changes are seen by
// the programs started afterwards.
std::optional<std::string> environmentVariable(const std::string& name);
// nullopt removes the variable. On Windows an empty value removes it too.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);

// True when the process runs as the POSIX superuser; never on Windows.
bool runningAsRoot();

}  // namespace mervo
