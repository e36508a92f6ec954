#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

// File-system steps whose failures must carry the system's own reason, and
// the ones that must reach the disk before the program goes on. Errors read
// like "open /path/file: No such file or directory".
namespace mervo {

// An entry's own status: a link is described, not followed.
struct EntryStatus {
    std::int64_t size = 0;
    std::chrono::system_clock::time_point modified;
};

struct FolderEntry {
    std::string name;
    std::optional<EntryStatus> status;  // present when asked for and readable
};

// The entries of a folder in no particular order, without "." and "..".
// The status is read, with one system call each, only for the names that
// `wantStatus` accepts; without it no status is read.
Result<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder,
                                            const std::function<bool(std::string_view name)>& wantStatus = {});

Result<std::string> readWholeFile(const std::filesystem::path& path);

// Creates or truncates the file with the given permission bits (less the
// umask), writes every byte and returns only once they are on the disk.
Status writeFileSynced(const std::filesystem::path& path, std::string_view content, unsigned mode);

// Renames `from` over `to`, then flushes the folder so the new name, too,
// survives a power loss.
Status replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file. One that is already gone counts as removed.
Status removeFile(const std::filesystem::path& path);

// Creates the file only when no file of that name exists: true when it was
// created (empty, and closed again), false when the name was taken.
Result<bool> createNewFile(const std::filesystem::path& path);

// Creates the folder and any missing parents with the given permission bits
// (less the umask; Windows has none). A folder that exists counts as made.
Status createFolders(const std::filesystem::path& folder, unsigned mode);

// std::fopen for a path as the system spells it: on Windows the narrow
// functions speak the ANSI code page, which cannot name every file.
std::FILE* openCFile(const std::filesystem::path& path, const char* mode);

// A file written through the C library's buffer, closed when it goes out of
// scope. Its errors name the step, the path and the system's reason.
class OutputFile {
public:
    // Opens the file with an fopen mode: "wb" creates or truncates it, "ab"
    // appends to it.
    static Result<OutputFile> open(const std::filesystem::path& path, const char* mode);

    Status write(std::string_view bytes);
    // Closes the file now with close's own result, which can report a late
    // write failure; going out of scope closes it without one.
    Status close();

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    OutputFile(std::unique_ptr<std::FILE, Closer> file, std::filesystem::path path)
        : file_(std::move(file)), path_(std::move(path)) {}

    std::unique_ptr<std::FILE, Closer> file_;
    std::filesystem::path path_;
};

}  // namespace mervo
