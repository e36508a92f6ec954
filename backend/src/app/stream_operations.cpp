// The record's operations of streaming, forwarded to stream/.
#include <thread>

#include "app/app.hpp"
#include "core/constants.hpp"
#include "stream/fetch.hpp"

namespace mervo {

Result<streamSrc> App::resolveStream(const std::string& id) { return resolveWithYtdlp(ytDlp, id, lookupTimeLimit); }

Result<std::string> App::remux(const std::function<Result<std::string_view>()>& fetched) {
    return remuxStream(ffmpeg, fetched);
}

Result<std::string> App::loadStream(const std::string& id) {
    return loadStreamAudio(resolve, *streamClient, ffmpeg, id);
}

std::shared_ptr<streamEntry> App::requestStream(const std::string& id) { return streamCache.request(id); }

std::shared_ptr<const std::string> App::loadedStream(const std::string& id) { return streamCache.loaded(id); }

Result<std::shared_ptr<const std::string>> App::streamAudio(std::stop_token cancel, const std::string& id) {
    return requestStream(id)->wait(std::move(cancel));
}

void App::PrepareStream(const std::string& id) {
    if (!isVideoID(id)) return;
    std::thread([this, id] { (void)streamAudio({}, id); }).detach();
}

}  // namespace mervo
