/*
 * Deletes the ".old" file beside an executable; an empty path and failed deletes are ignored.
 */
#include <system_error>

#include "update/self_update.hpp"

namespace mervo {

void removeReplacedExecutable(const std::filesystem::path& executable) {
    if (executable.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(executable.string() + ".old", ignored);
}

}  // namespace mervo
