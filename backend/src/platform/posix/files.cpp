/*
 * Lists folders, reads and writes whole files, and renames, removes and creates entries through
 * system calls. Descriptors are held by OpenFile, so an early return closes them. writeFileSynced
 * and replaceFile can work as a pair: content is flushed to a new file first and then renamed over
 * the old name, so whoever opens that name finds either the old content or the new, not half of
 * it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "platform/files.hpp"

namespace mervo {

namespace {

std::unexpected<Error> systemError(std::string_view step, const std::filesystem::path& path, int error) {
    return fail(fmt::format("{} {}: {}", step, path.string(), std::strerror(error)));
}

// A file descriptor closed when it goes out of scope, for the paths where an
// earlier failure is already being reported.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    // A negative descriptor means there is nothing to close: the open failed or close() has
    // already run.
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int get() const { return fd_; }
    // Closes now and gives close's own result, which can report a late
    // write failure.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

std::chrono::system_clock::time_point modificationTime(const struct stat& status) {
    auto since = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

}  // namespace

Result<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder,
                                            const std::function<bool(std::string_view name)>& wantStatus) {
    DIR* handle = ::opendir(folder.c_str());
    if (handle == nullptr) return systemError("open", folder, errno);
    std::unique_ptr<DIR, int (*)(DIR*)> closer(handle, ::closedir);

    std::vector<FolderEntry> entries;
    while (true) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared before every call because the fstatat of the round before may have left a
        // value there.
        errno = 0;
        const dirent* entry = ::readdir(handle);
        if (entry == nullptr) break;
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry& added = entries.emplace_back(FolderEntry{std::string(name), std::nullopt});
        struct stat status {};
        // An entry whose status can't be read, perhaps because it was just removed, is still
        // listed, without one. A symbolic link gives its own size and time, not its target's.
        if (wantStatus && wantStatus(name) &&
            ::fstatat(::dirfd(handle), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            added.status = EntryStatus{static_cast<std::int64_t>(status.st_size), modificationTime(status)};
        }
    }
    if (errno != 0) return systemError("read", folder, errno);
    return entries;
}

Result<std::string> readWholeFile(const std::filesystem::path& path) {
    OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return systemError("open", path, errno);
    // The size is only a first guess, since the file may change while it is read.
    struct stat status {};
    std::size_t guess = ::fstat(file.get(), &status) == 0 && status.st_size > 0 ? status.st_size : 0;
    std::string content;
    std::size_t filled = 0;
    // One byte more than guessed lets an unchanged file finish in one round: for 100 bytes the
    // room is 101, so once 100 are read there is space to ask again, get 0 and see the end.
    std::size_t room = guess + 1;
    while (true) {
        int error = 0;
        bool ended = false;
        // Reads straight into the result, which is not cleared first.
        content.resize_and_overwrite(room, [&](char* buffer, std::size_t size) {
            while (filled < size) {
                ssize_t got = ::read(file.get(), buffer + filled, size - filled);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) error = errno;
                if (got <= 0) {
                    ended = true;
                    break;
                }
                filled += static_cast<std::size_t>(got);
            }
            // The returned count becomes the string's length. Bytes from earlier rounds are kept,
            // so the next round carries on at filled.
            return filled;
        });
        if (error != 0) return systemError("read", path, error);
        if (ended) return content;
        // Also serves files that report size 0 yet have content: the room goes from 1 to 65538.
        room = room * 2 + 64 * 1024;
    }
}

Status writeFileSynced(const std::filesystem::path& path, std::string_view content, unsigned mode) {
    // The mode counts only when the file is created, less the umask; an existing file keeps its
    // own and is emptied at once.
    OpenFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (file.get() < 0) return systemError("open", path, errno);
    while (!content.empty()) {
        ssize_t written = ::write(file.get(), content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return systemError("write", path, errno);
        content.remove_prefix(static_cast<size_t>(written));
    }
    if (::fsync(file.get()) != 0) return systemError("sync", path, errno);
    if (file.close() != 0) return systemError("close", path, errno);
    return {};
}

Status replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return fail(fmt::format("rename {} {}: {}", from.string(), to.string(), std::strerror(errno)));
    }
    // The rename has happened and the new content is in place; flushing the
    // folder only makes it durable sooner, so a failure here is not one the
    // caller could act on.
    std::filesystem::path folder = to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path();
    OpenFile handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.get() >= 0) ::fsync(handle.get());
    return {};
}

Status removeFile(const std::filesystem::path& path) {
    // A file that is already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return systemError("remove", path, errno);
    return {};
}

Result<bool> createNewFile(const std::filesystem::path& path) {
    // O_EXCL makes checking and creating one step, so of several callers racing for a name only
    // one gets true.
    OpenFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        if (errno == EEXIST) return false;
        return systemError("open", path, errno);
    }
    return true;
}

Status createFolders(const std::filesystem::path& folder, unsigned mode) {
    std::filesystem::path made;
    // For a/b/c this makes a, a/b and a/b/c in turn; folders already there answer EEXIST and are
    // passed over.
    for (const std::filesystem::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            return systemError("mkdir", made, errno);
        }
    }
    return {};
}

std::FILE* openCFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace mervo
