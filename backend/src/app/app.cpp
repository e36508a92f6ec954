#include "app/app.hpp"

#include <system_error>
#include <thread>

#include "config/settings.hpp"
#include "core/constants.hpp"
#include "media/ytdlp.hpp"
#include "net/http_client.hpp"
#include "platform/environment.hpp"
#include "platform/executable.hpp"
#include "platform/files.hpp"
#include "platform/navigation.hpp"
#include "platform/search_path.hpp"
#include "platform/shell.hpp"
#include "platform/system.hpp"

namespace mervo {

std::string findBin(const char* variable, const std::string& defaultName) { return envOr(variable, defaultName); }

std::unique_ptr<App> NewApp() {
    auto app = std::make_unique<App>();
    app->dataDir = (homeFolder() / std::string(appName)).lexically_normal();
    app->audioDir = (app->dataDir / "audio").lexically_normal();
    // Like any folder of the user's own files: others may read, not write.
    (void)createFolders(app->audioDir, 0755);
    extendPath();
    askYtDlpForUtf8();
    app->ytDlp = findBin("YT_DLP_PATH", "yt-dlp");
    app->ffmpeg = findBin("FFMPEG_PATH", "ffmpeg");
    // Asked once: after an update has renamed the file, the system would name the ".old" one.
    app->executablePath = runningExecutablePath().value_or(std::filesystem::path());
    // A stream plays while it arrives, at whatever pace the host sends it:
    // only a host that sends nothing at all for a while fails it.
    app->streamClient = std::make_shared<const HttpClient>(
        HttpClientOptions{.stallLimit = streamStallLimit, .extraCACertsFile = extraCACertsFile()});
    app->resolve = [record = app.get()](const std::string& id) { return record->resolveStream(id); };
    app->streamCache = std::make_unique<StreamCache>(StreamCache::Options{
        .folder = app->dataDir / "streams",
        .source = {.resolve = [record = app.get()](const std::string& id) { return record->resolve(id); },
                   .client = app->streamClient},
        .diskLimit = streamDiskLimit(defaultStreamDiskLimit)});
    return app;
}

void App::startup(Shell* shell) {
    ctx.store(shell);
    removeReplacedExe();
    refresh_ = std::jthread([this](std::stop_token stop) { updateYtDlp(stop); });
}

void App::forgetShell() {
    ctx.store(nullptr);
    refresh_.request_stop();
}

Status App::OpenURL(const std::string& address) {
    // Checked here as well as by each shell: the page must never get a local
    // file or another scheme's handler opened, whichever shell runs.
    if (Status openable = checkOpenableAddress(address); !openable) return openable;
    Shell* shell = ctx.load();
    if (shell == nullptr) return fail("can't open " + address + ": no window is open");
    return shell->openURL(address);
}

std::string App::UpdateServer() { return updateServerAddress(); }

}  // namespace mervo
