#include "server/asset_server.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "bridge/json_text.hpp"
#include "bridge/operations.hpp"
#include "config/settings.hpp"
#include "core/text.hpp"
#include "platform/files.hpp"
#include "server/guarded_server.hpp"
#include "server/plain_text.hpp"
#include "server/request_checks.hpp"
#include "server/request_head.hpp"

namespace mervo {

namespace {

constexpr std::string_view tokenHeader = "X-Mervo-Token";
constexpr std::string_view codeHeader = "X-Mervo-Code";
// Long enough for a browser's cold start on a slow machine.
constexpr auto codeLifetime = std::chrono::seconds(60);
constexpr std::string_view sessionCookie = "mervo_session";
constexpr std::string_view notFoundText = "404 page not found\n";
constexpr std::string_view bodyTooLargeText = "request body too large";
// The one-time code comes in a header; POST /token needs no body, and is
// answered without a token, so it may not cost more than a few bytes.
constexpr std::uint64_t tokenBodyLimit = 256;

// Runs every connection on a thread of its own: a call may take minutes
// (installing tools, downloading) and must never hold up another request.
class ThreadPerConnection final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            ++running_;
        }
        std::thread([this, work = std::move(work)] {
            work();
            std::lock_guard lock(mutex_);
            if (--running_ == 0) idle_.notify_all();
        }).detach();
    }

    void shutdown() override {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;
};

std::string thumbnailOrigin() {
    std::string base = thumbnailBase();
    size_t scheme = base.find("://");
    size_t pathStart = scheme == std::string::npos ? std::string::npos : base.find('/', scheme + 3);
    return pathStart == std::string::npos ? base : base.substr(0, pathStart);
}

std::string contentSecurityPolicy() {
    return fmt::format(
        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: {}; "
        "media-src 'self'; connect-src 'self'; font-src 'self'; object-src 'none'; base-uri 'none'; "
        "form-action 'none'; frame-ancestors 'none'",
        thumbnailOrigin());
}

int statusFor(CallOutcome::Kind kind) {
    switch (kind) {
        case CallOutcome::Kind::succeeded: return 200;
        case CallOutcome::Kind::unknownOperation: return 404;
        case CallOutcome::Kind::badArguments: return 400;
        case CallOutcome::Kind::failed: return 422;
    }
    return 500;
}

}  // namespace

struct AssetServer::Impl {
    CallDispatcher calls;
    Options options;
    GuardedServer server;
    std::thread thread;
    int port = 0;
    std::string token = randomToken();
    std::string sessionSecret = randomToken();
    std::string policy = contentSecurityPolicy();
    HttpHandler pageHandler;
    std::string requestLog = requestLogFile();  // "" when requests are not logged
    std::mutex requestLogMu;                    // one line at a time into the request log
    std::string keepAlive;                      // the Keep-Alive value of quick answers
    std::mutex codeMu;                          // guards code and codeExpiry
    std::string code;                           // the one-time code a window may still redeem, "" when none
    std::chrono::steady_clock::time_point codeExpiry;

    Impl(CallDispatcher calls, Options options)
        : calls(calls), options(std::move(options)), server(limitsFor(this->options)) {}

    static ConnectionLimits limitsFor(const Options& options) {
        ConnectionLimits limits = options.limits;
        // Chunk framing adds a little to the body on the wire.
        limits.bodyBytes = 2 * static_cast<std::uint64_t>(options.bodyLimit) + 64 * 1024;
        return limits;
    }

    bool hasToken(const httplib::Request& request) const {
        return equalSecrets(request.get_header_value(std::string(tokenHeader)), token);
    }

    // A head that only our page can send: our Host, with the token or the
    // session cookie.
    bool isFromOurPage(std::string_view head) const {
        return isOwnHost(headerValue(head, "Host"), port) &&
               (equalSecrets(headerValue(head, tokenHeader), token) ||
                equalSecrets(cookieValue(headerValue(head, "Cookie"), sessionCookie), sessionSecret));
    }

    // Audio is for our own page alone: it needs the session cookie.
    bool mayGet(std::string_view path, std::string_view cookieHeader) const {
        return !startsWith(path, "/audio/") || equalSecrets(cookieValue(cookieHeader, sessionCookie), sessionSecret);
    }

    std::string issueCode() {
        std::lock_guard lock(codeMu);
        code = randomToken();
        codeExpiry = std::chrono::steady_clock::now() + codeLifetime;
        return code;
    }

    // A code is good once, and only within its lifetime.
    bool redeemCode(std::string_view offered) {
        std::lock_guard lock(codeMu);
        bool good = !code.empty() && equalSecrets(offered, code) && std::chrono::steady_clock::now() < codeExpiry;
        if (good) code.clear();
        return good;
    }

    // The token itself goes only to a window that redeems this start's code.
    void handOverToken(const httplib::Request& request, httplib::Response& response) {
        if (!redeemCode(request.get_header_value(std::string(codeHeader)))) {
            return answerText(response, 403,
                              "forbidden: this window's one-time code was used or has expired; start Mervo again");
        }
        response.set_header("Cache-Control", "no-store");
        answerText(response, 200, token);
    }

    struct Refusal {
        int status;
        std::string_view text;
    };

    // Everything that can be judged from the head alone is judged here,
    // before the library reads a byte of the body.
    std::optional<Refusal> refusalOf(const httplib::Request& request) const {
        if (!isOwnHost(request.get_header_value("Host"), port)) return Refusal{403, "forbidden: unexpected host"};
        // The library reads the body of any other method before routing it,
        // without a token; nothing of ours is served by one.
        if (request.method != "POST" && request.method != "GET" && request.method != "HEAD") {
            return Refusal{405, "method not allowed"};
        }
        if (request.method != "POST") {
            return declaredBody(request).value_or(1) > 0 ? std::optional(Refusal{413, bodyTooLargeText}) : std::nullopt;
        }
        // Calls must come from our own page: the token (or, for the token
        // itself, the one-time code) proves it read our address, the Origin
        // that no other site's page sent it.
        if (!isOwnOrigin(request.get_header_value("Origin"), port)) return Refusal{403, "forbidden"};
        if (request.path != "/token" && !hasToken(request)) return Refusal{403, "forbidden"};
        // Nothing of ours compresses a request; unpacking one costs memory
        // that its packed size does not show.
        if (request.has_header("Content-Encoding")) return Refusal{415, "content encoding not accepted"};
        // A call's chunked body is measured as it is read (serveCall); the
        // token's must declare its few bytes up front.
        auto length = declaredBody(request);
        bool forToken = request.path == "/token";
        if ((forToken && length.value_or(tokenBodyLimit + 1) > tokenBodyLimit) ||
            (!forToken && length.value_or(0) > options.bodyLimit)) {
            return Refusal{413, bodyTooLargeText};
        }
        return std::nullopt;
    }

    // The body's length as its head declares it; nullopt for a chunked
    // body, whose length shows only as it is read.
    static std::optional<std::uint64_t> declaredBody(const httplib::Request& request) {
        if (request.has_header("Transfer-Encoding")) return std::nullopt;
        if (request.get_header_value_count("Content-Length") == 0) return 0;
        return request.get_header_value<std::uint64_t>("Content-Length");
    }

    void serveFile(const httplib::Request& request, httplib::Response& response) const {
        std::string_view path = request.path == "/" ? "/index.html" : std::string_view(request.path);
        for (const EmbeddedFile& file : options.files) {
            if (file.path != path) continue;
            response.set_content(file.content.data(), file.content.size(), std::string(contentTypeFor(path)).c_str());
            response.set_header("X-Content-Type-Options", "nosniff");
            if (path == "/index.html") {
                response.set_header("Content-Security-Policy", policy);
                response.set_header("Cache-Control", "no-cache");
            } else if (startsWith(path, "/assets/")) {
                // Vite names assets after their content, so they never change.
                response.set_header("Cache-Control", "public, max-age=31536000, immutable");
            }
            return;
        }
        answerText(response, 404, notFoundText);
    }

    // The body is read here, after every check, and never beyond the limit,
    // however it is framed.
    void serveCall(const httplib::Request& request, httplib::Response& response,
                   const httplib::ContentReader& readBody) {
        // Begun now, as its head arrives: a large save sent first stays older
        // than a small one sent after it.
        CallDispatcher::Call call = calls.begin(request.matches[1].str());
        std::string body;
        // Sized once: a library of megabytes grown piece by piece would be
        // moved over and over.
        body.reserve(
            static_cast<std::size_t>(std::min<std::uint64_t>(declaredBody(request).value_or(0), options.bodyLimit)));
        bool tooLarge = false;
        bool whole = readBody([&](const char* data, size_t length) {
            tooLarge = body.size() + length > options.bodyLimit;
            if (!tooLarge) body.append(data, length);
            return !tooLarge;
        });
        if (!whole) {
            GuardedServer::closeAfterAnswer();
            return answerText(response, tooLarge ? 413 : 400, tooLarge ? bodyTooLargeText : "the body was cut short");
        }
        // The arguments take the body's storage: a document crosses from the
        // connection to the file without being copied on the way.
        Json arguments = parseCallArguments(std::move(body));
        if (arguments.is_discarded()) {
            return answerText(response, 400, "error parsing arguments: the body is not valid JSON");
        }
        CallOutcome outcome = call.run(std::move(arguments));
        if (outcome.kind != CallOutcome::Kind::succeeded) {
            return answerText(response, statusFor(outcome.kind), outcome.message);
        }
        auto text = std::make_shared<CallResultText>(std::move(outcome.result));
        response.set_content_provider(text->size(), "application/json",
                                      [text](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          std::string_view piece = text->next();
                                          return sink.write(piece.data(), piece.size());
                                      });
    }

    void openSession(httplib::Response& response) const {
        response.status = 204;
        response.set_header("Set-Cookie",
                            fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", sessionCookie, sessionSecret));
    }

    void serveGet(const httplib::Request& request, httplib::Response& response) const {
        if (!mayGet(request.path, request.get_header_value("Cookie"))) return answerText(response, 403, "forbidden");
        pageHandler(request, response);
    }

    void route() {
        server.new_task_queue = [] { return new ThreadPerConnection(); };
        server.set_tcp_nodelay(true);
        // A seeking player asks for many ranges; the connection stays for them.
        server.set_keep_alive_max_count(100000);
        server.set_payload_max_length(options.bodyLimit);
        server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            if (auto refusal = refusalOf(request)) {
                answerText(response, refusal->status, refusal->text);
                if (refusal->status == 405) response.set_header("Allow", "GET, HEAD, POST");
                // The body of a refused request is never read.
                GuardedServer::closeAfterAnswer();
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
            if (response.status == 413) answerText(response, 413, bodyTooLargeText);
        });
        server.Post(R"(/rpc/([A-Za-z]+))",
                    [this](const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& readBody) { serveCall(request, response, readBody); });
        server.Post("/session",
                    [this](const httplib::Request&, httplib::Response& response) { openSession(response); });
        server.Post("/token", [this](const httplib::Request& request, httplib::Response& response) {
            handOverToken(request, response);
        });
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            serveGet(request, response);
        });
        HttpHandler files = [this](const httplib::Request& request, httplib::Response& response) {
            serveFile(request, response);
        };
        pageHandler = options.middleware ? options.middleware(files) : files;
        if (!requestLog.empty()) {
            server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
                logRequest(request.method, request.path, request.get_header_value("Range"), response.status);
            });
        }
        server.setTrustCheck([this](std::string_view head) { return isFromOurPage(head); });
        if (options.quickContent) {
            keepAlive = server.keepAliveValue();
            server.setQuickRoute([this](const QuickRequest& request) { return answerQuickly(request); });
        }
    }

    // A plain GET that passes the same checks as in the library's path
    // (the Host, the session for audio) and asks for content ready to
    // serve. Anything else, a refusal included, is the library's to answer.
    std::optional<QuickAnswer> answerQuickly(const QuickRequest& request) {
        if (!isOwnHost(request.host, port) || !mayGet(request.target, request.cookie)) return std::nullopt;
        auto content = options.quickContent(request.target);
        if (!content) return std::nullopt;
        auto answer = quickAnswer(request, std::move(*content), keepAlive);
        if (answer) logRequest("GET", request.target, request.range, answer->status);
        return answer;
    }

    void logRequest(std::string_view method, std::string_view path, std::string_view range, int status) {
        if (requestLog.empty()) return;
        // The path and the Range come from the client: escaped, they can
        // neither break the line nor forge another.
        std::string line = fmt::format("{} {} {} {}\n", escapedForLog(method), escapedForLog(path),
                                       range.empty() ? "-" : escapedForLog(range), status);
        std::lock_guard lock(requestLogMu);
        // Binary: the same bytes on every system, no "\r" added on Windows.
        if (auto log = OutputFile::open(requestLog, "ab")) (void)log->write(line);
    }
};

AssetServer::AssetServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AssetServer::~AssetServer() { stop(); }

Result<std::unique_ptr<AssetServer>> AssetServer::start(CallDispatcher calls, Options options) {
    auto impl = std::make_unique<Impl>(calls, std::move(options));
    impl->route();
    auto port = impl->server.listenOnLoopback(impl->options.port);
    if (!port) return std::unexpected(port.error());
    impl->port = *port;
    impl->thread = std::thread([server = &impl->server] { server->listen_after_bind(); });
    // A stop before the accept loop has begun would be lost; the loop starts
    // within moments of the thread.
    while (!impl->server.is_running()) std::this_thread::yield();
    return std::unique_ptr<AssetServer>(new AssetServer(std::move(impl)));
}

int AssetServer::port() const { return impl_->port; }

const std::string& AssetServer::token() const { return impl_->token; }

int AssetServer::openConnections() const { return impl_->server.openConnections(); }

std::string AssetServer::baseAddress() const { return fmt::format("http://127.0.0.1:{}/", impl_->port); }

std::string AssetServer::pageAddress() const { return baseAddress() + "#token=" + impl_->token; }

std::string AssetServer::oneTimeAddress() { return baseAddress() + "#code=" + impl_->issueCode(); }

void AssetServer::stop() {
    if (!impl_->thread.joinable()) return;
    impl_->server.stop();
    impl_->thread.join();
}

}  // namespace mervo
