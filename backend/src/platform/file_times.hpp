#pragma once

#include <filesystem>

#include "core/error.hpp"

namespace mervo {

// Sets the file's access and modification times to the present.
Status touchFile(const std::filesystem::path& path);

}  // namespace mervo
