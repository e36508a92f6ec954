#include <system_error>

#include "app/app.hpp"

namespace mervo {

// The previous version stays behind as "<executable>.old" after an update;
// while it is still running the delete fails and a later start retries.
void App::removeReplacedExe() {
    if (executablePath.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(executablePath.string() + ".old", ignored);
}

}  // namespace mervo
