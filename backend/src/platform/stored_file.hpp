#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "core/error.hpp"

// A file written and read at any offset by several threads at once, for
// data that arrives out of order: parts never written read as zeros and,
// where the file system allows, take no room on the disk.
namespace mervo {

class StoredFile {
public:
    // Creates the file, or empties one of that name. Others may still
    // remove it while it is open (on Windows too).
    static Result<std::unique_ptr<StoredFile>> create(const std::filesystem::path& path);

    ~StoredFile();
    StoredFile(const StoredFile&) = delete;
    StoredFile& operator=(const StoredFile&) = delete;

    // Writes every byte at the offset. A full disk is an error like
    // "write /path: No space left on device".
    Status writeAt(std::uint64_t offset, std::string_view bytes) const;
    // Reads up to buffer.size() bytes at the offset; fewer only at the
    // file's end.
    Result<std::size_t> readAt(std::uint64_t offset, std::span<char> buffer) const;

    const std::filesystem::path& path() const { return path_; }

private:
    StoredFile(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}

    std::intptr_t handle_;
    std::filesystem::path path_;
};

}  // namespace mervo
