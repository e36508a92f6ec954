#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/open_file.hpp"

namespace mervo {

// A file as one request serves it: held open, with its size and time as its
// name gave them when the request came.
struct ServedFile {
    std::shared_ptr<const OpenFile> file;
    FileStamp stamp;
};

// Why a file could not be served: its name gave no status (it is missing,
// or a folder on the way cannot be searched), or the file would not open.
struct FileFailure {
    enum class Step { status, open } step;
    std::error_code error;
};

// The files being served, each opened once and kept open while its name
// still names it: a seeking player asks for a song's file range after
// range, and reading the name's status is all each range costs. A file
// replaced under its name, or removed, is opened again or reported missing;
// one grown or shrunk in place is served at its new size. With a capacity
// of 0 it keeps nothing: each request opens the file afresh.
class OpenFileCache {
public:
    explicit OpenFileCache(std::size_t capacity = 16) : capacity_(capacity) {}

    std::expected<ServedFile, FileFailure> open(const std::filesystem::path& path);

private:
    std::shared_ptr<const OpenFile> cached(const std::filesystem::path& path, const FileStamp& now);
    void remember(const std::filesystem::path& path, std::shared_ptr<const OpenFile> file);
    void forget(const std::filesystem::path& path);

    std::size_t capacity_;
    std::mutex mutex_;  // guards entries_
    // Least recently opened first; a file stays open while a request holds it.
    std::vector<std::pair<std::filesystem::path, std::shared_ptr<const OpenFile>>> entries_;
};

}  // namespace mervo
