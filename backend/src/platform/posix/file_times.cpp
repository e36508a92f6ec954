/*
 * Sets a file's access and modification times to now, which is what utimensat's null times mean; a
 * missing file is an error.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/file_times.hpp"

namespace mervo {

Status touchFile(const std::filesystem::path& path) {
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0) {
        return fail(fmt::format("chtimes {}: {}", path.string(), std::strerror(errno)));
    }
    return {};
}

}  // namespace mervo
