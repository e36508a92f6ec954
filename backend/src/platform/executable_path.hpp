#pragma once

#include <filesystem>

namespace mervo {

// The file of the running executable, as the system reports it now; empty
// when it cannot be told.
std::filesystem::path currentExecutablePath();

}  // namespace mervo
