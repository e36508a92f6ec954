/*
 * Makes a uniquely named file by trying random names until createNewFile reports that it created
 * one. The caller gets only the path and has to remove the file, for which RemoveOnExit can be
 * used.
 */
#include "platform/temp_file.hpp"

#include <random>

#include <fmt/format.h>

#include "platform/files.hpp"

namespace mervo {

Result<std::filesystem::path> createTempFile(std::string_view prefix, std::string_view suffix) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return fail(fmt::format("can't find the temporary folder: {}", error.message()));
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, seeded on first use, so concurrent calls need no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(prefix);
        for (int i = 0; i < 12; ++i) name.push_back(letters[pick(random)]);
        name.append(suffix);
        std::filesystem::path path = folder / name;
        // Made only when the name is new, so no one else's file is reused.
        auto created = createNewFile(path);
        // An error ends the search at once; only a false result moves on to another name.
        if (!created) return std::unexpected(created.error());
        if (*created) return path;
    }
    return fail(fmt::format("can't create a temporary file {}*{} in {}", prefix, suffix, folder.string()));
}

}  // namespace mervo
