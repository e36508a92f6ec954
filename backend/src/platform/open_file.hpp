#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <system_error>

// A file held open for reading while requests serve it, its bytes handed to
// a socket by the system without passing through a buffer of ours.
namespace mervo {

// What the system says of a file by its name: which file it is, and how
// large and how old it is now.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t identity = 0;  // the inode, or the file index on Windows
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modified;

    // Whether both name the same file, however it has changed since.
    bool sameFileAs(const FileStamp& other) const { return device == other.device && identity == other.identity; }
};

// The stamp of the file at a path; errors are the system's own
// (std::errc::no_such_file_or_directory, std::errc::permission_denied...).
std::expected<FileStamp, std::error_code> stampOf(const std::filesystem::path& path);

// Whether a name is free again as soon as it is replaced or removed, while
// the file it named is still open. Not so on Windows: there a removed file
// stays in its folder, and blocks a new file of its name, until the last
// handle to it closes, so files are not kept open between requests.
bool namesOutliveOpenFiles();

class OpenFile {
public:
    // Opens a regular file for reading (a folder gives
    // std::errc::is_a_directory); on Windows others may still rename, replace and
    // delete the file while it is open, as they may on other systems.
    static std::expected<std::shared_ptr<const OpenFile>, std::error_code> open(const std::filesystem::path& path);

    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // The stamp of the opened file itself, whatever its name now names.
    const FileStamp& stamp() const { return stamp_; }

    // Sends up to `length` bytes from `offset` to a connected socket with
    // one system call, which may send fewer; gives the count sent, 0 when
    // the file ends before the offset, -1 when the socket fails.
    std::int64_t sendSome(std::uintptr_t socket, std::uint64_t offset, std::uint64_t length) const;

private:
    OpenFile(std::intptr_t handle, FileStamp stamp) : handle_(handle), stamp_(stamp) {}

    std::intptr_t handle_;
    FileStamp stamp_;
};

}  // namespace mervo
