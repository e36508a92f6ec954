/*
 * Builds the App and carries out the calls made on it. NewApp settles the folders, tool names and
 * HTTP client first; startup then hands over the shell and starts the background update of yt-dlp.
 * OpenURL works only once that shell is stored, and reads it through the same shared pointer.
 */
#include "core/app.hpp"

#include <system_error>
#include <thread>

#include "core/constants.hpp"
#include "core/settings.hpp"
#include "net/http_client.hpp"
#include "platform/executable.hpp"
#include "setup/search_path.hpp"
#include "shell/navigation.hpp"
#include "shell/shell.hpp"

namespace mervo {

std::optional<std::filesystem::path> knownHomeFolder() {
#ifdef _WIN32
    std::string home = getEnv("USERPROFILE");
#else
    std::string home = getEnv("HOME");
#endif
    if (home.empty()) return std::nullopt;
    return std::filesystem::path(home);
}

// Without a home variable the data folder becomes relative to the working directory.
std::filesystem::path homeFolder() { return knownHomeFolder().value_or("."); }

std::string findBin(const char* variable, const std::string& defaultName) {
    return envOr(variable, defaultName);
}

std::unique_ptr<App> NewApp() {
    auto app = std::make_unique<App>();
    app->dataDir = (homeFolder() / std::string(appName)).lexically_normal();
    app->audioDir = (app->dataDir / "audio").lexically_normal();
    std::error_code ignored;
    // A folder that can't be created does not stop the start; the error is dropped here.
    std::filesystem::create_directories(app->audioDir, ignored);
    extendPath();
    app->ytDlp = findBin("YT_DLP_PATH", "yt-dlp");
    app->ffmpeg = findBin("FFMPEG_PATH", "ffmpeg");
    // Asked once: after an update has renamed the file, the system would name the ".old" one.
    app->executablePath = runningExecutablePath().value_or(std::filesystem::path());
    app->streamClient = std::make_shared<const HttpClient>(HttpClientOptions{.extraCACertsFile = extraCACertsFile()});
    // Captures the bare address, not the unique_ptr, so the App does not own itself. Moving the
    // returned pointer leaves the App where it is, and the callback stays good as long as the App
    // lives.
    app->resolve = [record = app.get()](const std::string& id) { return record->resolveStream(id); };
    return app;
}

std::filesystem::path App::audioPath(const std::string& id) const {
    return audioDir / (id + "." + std::string(audioExt));
}

void App::startup(Shell* shell) {
    ctx.store(shell);
    removeReplacedExe();
    // Detached, so startup returns at once and nothing joins the thread: the App must outlive the
    // work.
    std::thread([this] { updateYtDlp(); }).detach();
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
