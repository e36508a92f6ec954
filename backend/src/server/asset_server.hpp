#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/operations.hpp"
#include "core/error.hpp"
#include "server/connection_limits.hpp"
#include "server/embedded_files.hpp"
#include "server/http_handlers.hpp"
#include "server/quick_answer.hpp"

namespace mervo {

// The loopback HTTP server behind every window: the page's files, the audio
// route in front of them and the call endpoint of the bound operations.
//
// Every local process and every web page the user opens can reach it, so a
// request is served only when its Host names us (against DNS rebinding); a
// call also needs this start's random token and, when the browser names an
// Origin, our own; audio needs the session cookie the page gets in exchange
// for the token. All of that is judged from a request's head, before its
// body is read. Each connection is served on a thread of its own, so slow
// operations never hold up the page's other requests; how many there may be
// and what a client may cost before a handler runs is in ConnectionLimits.
class AssetServer {
public:
    struct Options {
        int port = 0;  // 0: any free port
        std::span<const EmbeddedFile> files = embeddedFiles();
        std::size_t bodyLimit = 64 << 20;
        ConnectionLimits limits;
        // Sees every page request first: answers it, or hands it on to the
        // page's files (the audio route stands here).
        HttpMiddleware middleware;
        // The content of a path when it can be served at once, answered on
        // the connection's own thread for a plain GET that passes every
        // check above (the audio route's songs that are ready); nullopt
        // leaves the request to the middleware.
        std::function<std::optional<QuickContent>(std::string_view path)> quickContent;
    };

    // Binds 127.0.0.1 and starts serving on a background thread; the calls
    // go to the dispatcher.
    static Result<std::unique_ptr<AssetServer>> start(CallDispatcher calls, Options options);
    ~AssetServer();

    AssetServer(const AssetServer&) = delete;
    AssetServer& operator=(const AssetServer&) = delete;

    int port() const;
    const std::string& token() const;
    // The connections the server holds now, the page's and others'.
    int openConnections() const;
    // "http://127.0.0.1:<port>/", the page's origin with a slash.
    std::string baseAddress() const;
    // The address a window opens when no other process can read it: the
    // base with "#token=<token>".
    std::string pageAddress() const;
    // The address for a window started with it on its command line, which
    // every local user can read: the base with "#code=<code>". The page
    // trades the code for the token once (POST /token with the code in
    // X-Mervo-Code), within a minute; a new address voids the last code.
    std::string oneTimeAddress();

    // Stops accepting, lets running requests finish and joins the server thread.
    void stop();

    struct Impl;

private:
    explicit AssetServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace mervo
