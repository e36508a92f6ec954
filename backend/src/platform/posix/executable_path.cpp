/*
 * Reads the running program's path from the /proc/self/exe link, giving an empty path on failure.
 */
#include "platform/executable_path.hpp"

#include <system_error>

namespace mervo {

std::filesystem::path currentExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace mervo
