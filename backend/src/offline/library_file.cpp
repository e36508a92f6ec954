#include "offline/library_file.hpp"

#include <fmt/format.h>

#include "platform/files.hpp"

namespace mervo {

namespace {

std::filesystem::path libraryFile(const std::filesystem::path& dataDir) { return dataDir / "library.json"; }

// Each save writes a file of its own, so that two overlapping saves never
// write into the same file and the one renamed into place is always whole.
std::filesystem::path temporaryFile(const std::filesystem::path& dataDir, std::uint64_t save) {
    std::filesystem::path temporary = libraryFile(dataDir);
    temporary += fmt::format(".{}.tmp", save);
    return temporary;
}

bool fileIsMissing(const std::filesystem::path& path) {
    std::error_code error;
    return !std::filesystem::exists(path, error) && !error;
}

}  // namespace

Result<std::string> loadLibrary(const std::filesystem::path& dataDir) {
    auto content = readWholeFile(libraryFile(dataDir));
    if (content) return std::move(*content);
    // Only a library that was never saved is empty. Any other failure must
    // reach the page, which then leaves the file alone instead of saving an
    // empty library over one it could not read.
    if (fileIsMissing(libraryFile(dataDir))) return std::string();
    return std::unexpected(content.error());
}

std::uint64_t LibrarySaves::take() {
    std::lock_guard lock(libraryMu);
    return ++started;
}

Status saveLibrary(const std::filesystem::path& dataDir, const std::string& document, LibrarySaves& saves,
                   std::optional<std::uint64_t> number) {
    std::uint64_t save = number ? *number : saves.take();
    std::filesystem::path target = libraryFile(dataDir);
    std::filesystem::path temporary = temporaryFile(dataDir, save);
    // The new text reaches the disk before the rename: renaming a file whose
    // data is still only in memory can leave an empty library.json behind a
    // crash or power loss, where the old library would have been kept.
    Status written = writeFileSynced(temporary, document, 0644);
    std::lock_guard lock(saves.libraryMu);
    // A save that started later may already be in place: this document is
    // older than what the file holds, and putting it back would lose the
    // newer change. It counts as saved, since a newer document replaced it.
    bool superseded = save < saves.newestInPlace;
    if (!written || superseded) {
        (void)removeFile(temporary);
        return written;
    }
    if (auto replaced = replaceFile(temporary, target); !replaced) {
        (void)removeFile(temporary);
        return replaced;
    }
    saves.newestInPlace = save;
    return {};
}

}  // namespace mervo
