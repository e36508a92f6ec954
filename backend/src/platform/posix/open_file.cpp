/*
 * Opens regular files for reading, stamps them with device, inode, size and modification time, and
 * sends their bytes to a socket with sendfile. stampOf looks at whatever a path names now, while
 * an OpenFile carries the stamp of the file it actually holds, so comparing the two can show that
 * the path has since been replaced or changed.
 */
#include "platform/open_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/sendfile.h>

#include <cerrno>

namespace mervo {

namespace {

FileStamp stampFrom(const struct stat& status) {
    auto since = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    return {
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::uint64_t>(status.st_size),
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since))};
}

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<FileStamp, std::error_code> stampOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::unexpected(lastError());
    return stampFrom(status);
}

std::expected<std::shared_ptr<const OpenFile>, std::error_code> OpenFile::open(const std::filesystem::path& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(lastError());
    struct stat status {};
    std::error_code error;
    // The status comes from the descriptor, not the path, so the stamp belongs to the opened file
    // even if the path is renamed over meanwhile.
    if (::fstat(descriptor, &status) != 0) {
        // Saved here because the close below may change errno.
        error = lastError();
    } else if (!S_ISREG(status.st_mode)) {
        error = std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument);
    }
    if (error) {
        ::close(descriptor);
        return std::unexpected(error);
    }
    return std::shared_ptr<const OpenFile>(new OpenFile(descriptor, stampFrom(status)));
}

OpenFile::~OpenFile() { ::close(static_cast<int>(handle_)); }

std::int64_t OpenFile::sendSome(std::uintptr_t socket, std::uint64_t offset, std::uint64_t length) const {
    // sendfile advances this local copy and leaves the descriptor's own position alone, so sends
    // from one shared file don't disturb each other.
    auto at = static_cast<off_t>(offset);
    ssize_t sent;
    do {
        sent = ::sendfile(static_cast<int>(socket), static_cast<int>(handle_), &at, length);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

bool namesOutliveOpenFiles() { return true; }

}  // namespace mervo
