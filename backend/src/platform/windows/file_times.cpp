/*
 * Sets a file's access and modification times to now, which is what the null times argument means.
 */
#include <sys/utime.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/file_times.hpp"

namespace mervo {

Status touchFile(const std::filesystem::path& path) {
    if (::_wutime(path.c_str(), nullptr) != 0) {
        return fail(fmt::format("chtimes {}: {}", path.string(), std::strerror(errno)));
    }
    return {};
}

}  // namespace mervo
