#include "core/app.hpp"

#include <system_error>

#include "core/constants.hpp"
#include "core/settings.hpp"
#include "net/http_client.hpp"
#include "setup/search_path.hpp"

namespace mervo {

std::filesystem::path homeFolder() {
#ifdef _WIN32
    std::string home = getEnv("USERPROFILE");
#else
    std::string home = getEnv("HOME");
#endif
    return home.empty() ? std::filesystem::path(".") : std::filesystem::path(home);
}

std::string findBin(const char* variable, const std::string& defaultName) {
    return envOr(variable, defaultName);
}

std::unique_ptr<App> NewApp() {
    auto app = std::make_unique<App>();
    app->dataDir = (homeFolder() / std::string(appName)).lexically_normal();
    app->audioDir = (app->dataDir / "audio").lexically_normal();
    std::error_code ignored;
    std::filesystem::create_directories(app->audioDir, ignored);
    extendPath();
    app->ytDlp = findBin("YT_DLP_PATH", "yt-dlp");
    app->ffmpeg = findBin("FFMPEG_PATH", "ffmpeg");
    app->streamClient = std::make_shared<const HttpClient>(HttpClientOptions{.extraCACertsFile = extraCACertsFile()});
    app->resolve = [record = app.get()](const std::string& id) { return record->resolveStream(id); };
    return app;
}

std::filesystem::path App::audioPath(const std::string& id) const {
    return audioDir / (id + "." + std::string(audioExt));
}

void App::startup(Shell* shell) { ctx.store(shell); }

}  // namespace mervo
