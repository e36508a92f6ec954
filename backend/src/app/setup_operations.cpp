// The record's operations of the tool set-up, forwarded to setup/.
#include "app/app.hpp"
#include "setup/tools.hpp"
#include "setup/ytdlp_refresh.hpp"

namespace mervo {

ToolPrograms App::tools() const { return {.ytDlp = ytDlp, .ffmpeg = ffmpeg}; }

std::vector<std::string> App::MissingTools() { return missingTools(tools()); }

Status App::InstallTools() { return installTools(tools(), setupMu); }

std::string App::ManualInstallCommand() { return manualInstallCommand(missingTools(tools()), hostPlatformKey()); }

void App::updateYtDlp(std::stop_token stop) { refreshYtDlp(ytDlp, dataDir, setupMu, {.stop = stop}); }

}  // namespace mervo
