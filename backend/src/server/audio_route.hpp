#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "server/http_handlers.hpp"
#include "server/quick_answer.hpp"

namespace mervo {

// GET /audio/<id>: a downloaded song from its file, any other song streamed
// from the stream cache (loaded on first request), with byte ranges and
// conditional requests.
struct AudioRoute {
    // Stands in front of the page's files.
    HttpMiddleware middleware;
    // The content of an audio path when it is ready to serve at once: a
    // song's file, or its stream already in memory. nullopt leaves the
    // request to the middleware, which waits for a load and answers errors.
    std::function<std::optional<QuickContent>(std::string_view path)> quickContent;
};

class StreamCache;

// Both share the song files they hold open. Downloaded songs are in the
// audio folder; both outlive the route.
AudioRoute audioRoute(StreamCache& streams, const std::filesystem::path& audioFolder);

}  // namespace mervo
