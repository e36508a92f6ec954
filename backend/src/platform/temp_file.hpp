#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace mervo {

// Creates a new empty file in the system's temporary folder named prefix +
// a random string + suffix, and closes it. The name is new: an existing
// file is never opened.
Result<std::filesystem::path> createTempFile(std::string_view prefix, std::string_view suffix);

// Removes the file when it goes out of scope; a failure to remove is ignored.
class RemoveOnExit {
public:
    explicit RemoveOnExit(std::filesystem::path path) : path_(std::move(path)) {}
    ~RemoveOnExit() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;

private:
    std::filesystem::path path_;
};

}  // namespace mervo
