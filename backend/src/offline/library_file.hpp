#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/error.hpp"

namespace mervo {

// Orders library saves, which may overlap: each takes the next number when
// it starts, and only a save newer than the last one renamed into place may
// replace library.json.
struct LibrarySaves {
    std::mutex libraryMu;  // guards started and newestInPlace
    std::uint64_t started = 0;
    std::uint64_t newestInPlace = 0;

    // The next number, for a save asked for now.
    std::uint64_t take();
};

// The text of library.json in the data folder; "" when it was never saved.
Result<std::string> loadLibrary(const std::filesystem::path& dataDir);

// Replaces library.json in the data folder with the document, whole or not
// at all, unless a newer save is already in place. The save takes the next
// number now, unless it took one (saves.take()) when it was asked for.
Status saveLibrary(const std::filesystem::path& dataDir, const std::string& document, LibrarySaves& saves,
                   std::optional<std::uint64_t> number = std::nullopt);

}  // namespace mervo
