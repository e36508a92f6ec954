/*
 * Keeps one file open for reading and writing at given offsets, from create until the destructor
 * closes it. pread and pwrite take the offset with each call, so reads and writes share no file
 * position. Both methods loop over partial transfers and interruptions.
 */
#include "platform/stored_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace mervo {

namespace {

std::unexpected<Error> systemError(std::string_view step, const std::filesystem::path& path, int error) {
    return fail(fmt::format("{} {}: {}", step, path.string(), std::strerror(error)));
}

}  // namespace

Result<std::unique_ptr<StoredFile>> StoredFile::create(const std::filesystem::path& path) {
    // Content already at this path is discarded, and a newly made file is open to its owner only.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return systemError("open", path, errno);
    return std::unique_ptr<StoredFile>(new StoredFile(fd, path));
}

StoredFile::~StoredFile() { ::close(static_cast<int>(handle_)); }

Status StoredFile::writeAt(std::uint64_t offset, std::string_view bytes) const {
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(static_cast<int>(handle_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk instead of being
        // retried forever.
        if (written <= 0) return systemError("write", path_, written < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return {};
}

Result<std::size_t> StoredFile::readAt(std::uint64_t offset, std::span<char> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t got = ::pread(static_cast<int>(handle_), buffer.data() + done, buffer.size() - done,
                              static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return systemError("read", path_, errno);
        // The end of the file isn't an error: asking for 100 bytes at offset 950 of a 1000-byte
        // file returns 50.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace mervo
