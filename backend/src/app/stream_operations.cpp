// The record's operations of streaming, forwarded to stream/.
#include "app/app.hpp"
#include "core/constants.hpp"

namespace mervo {

Result<streamSrc> App::resolveStream(const std::string& id) { return resolveWithYtdlp(ytDlp, id, lookupTimeLimit); }

std::shared_ptr<streamEntry> App::requestStream(const std::string& id) { return streamCache->request(id); }

std::shared_ptr<streamEntry> App::completeStream(const std::string& id) { return streamCache->complete(id); }

void App::PrepareStream(const std::string& id) {
    // An id that isVideoID refuses is dropped without a word, since the method returns nothing to
    // carry an error; the cache's prepare sees only ids that passed.
    if (!isVideoID(id)) return;
    streamCache->prepare(id);
}

}  // namespace mervo
