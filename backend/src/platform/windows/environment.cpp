#include "platform/environment.hpp"

#include <cstdlib>

#include "platform/windows/wide_text.hpp"

namespace mervo {

// The C runtime's wide functions, not its narrow ones: those speak the
// ANSI code page, which cannot hold every folder name.
std::optional<std::string> environmentVariable(const std::string& name) {
    const wchar_t* value = ::_wgetenv(toWide(name).c_str());
    if (!value) return std::nullopt;
    return toUtf8(value);
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
    ::_wputenv_s(toWide(name).c_str(), value ? toWide(*value).c_str() : L"");
}

bool runningAsRoot() { return false; }

}  // namespace mervo
