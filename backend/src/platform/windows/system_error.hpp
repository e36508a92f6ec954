#pragma once

#include <string>

namespace mervo {

// The system's own text for a Windows error code ("Access is denied."),
// or "Windows error N" when the system has none.
std::string systemMessage(unsigned long code);

}  // namespace mervo
