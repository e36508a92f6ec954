// The record's operations of the self-update, forwarded to update/.
#include "app/app.hpp"
#include "platform/executable.hpp"
#include "platform/shell.hpp"
#include "update/self_update.hpp"

namespace mervo {

VersionInfo App::Version() { return checkVersion(); }

Status App::Update() { return updateWindows(executablePath); }

Status App::Restart() {
    // The path taken at start: after Update it names the new version, where
    // asking the system now would name the ".old" file we run from.
    if (executablePath.empty()) return fail("can't determine the running executable's path");
    if (auto started = startDetached(executablePath); !started) return started;
    if (Shell* shell = ctx.load()) shell->quit();
    return {};
}

void App::removeReplacedExe() { removeReplacedExecutable(executablePath); }

}  // namespace mervo
