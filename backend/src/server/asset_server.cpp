#include "server/asset_server.hpp"

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "bridge/json_text.hpp"
#include "bridge/operations.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "platform/files.hpp"
#include "server/request_checks.hpp"

namespace mervo {

namespace {

constexpr std::string_view tokenHeader = "X-Mervo-Token";
constexpr std::string_view sessionCookie = "mervo_session";
constexpr std::string_view notFoundText = "404 page not found\n";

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

void answerText(httplib::Response& response, int status, std::string_view text) {
    response.status = status;
    response.set_content(std::string(text), "text/plain; charset=utf-8");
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

// The library's default lets a second server share a port that one is
// already listening on (SO_REUSEPORT), and two Mervos started on the same
// remembered port would then split the page's requests between them. Only
// the standard reuse of a port whose last connections are still closing is
// allowed here; on Windows, where SO_REUSEADDR lets a port be taken over,
// the port is claimed exclusively instead.
void claimPortAlone(socket_t socket) {
    int yes = 1;
#ifdef _WIN32
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
}

}  // namespace

struct AssetServer::Impl {
    App& app;
    Options options;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string token = randomToken();
    std::string sessionSecret = randomToken();
    std::string policy = contentSecurityPolicy();
    HttpHandler pageHandler;
    std::mutex requestLogMu;  // one line at a time into the request log

    Impl(App& app, Options options) : app(app), options(std::move(options)) {}

    bool hasToken(const httplib::Request& request) const {
        return equalSecrets(request.get_header_value(std::string(tokenHeader)), token);
    }

    bool hasSession(const httplib::Request& request) const {
        return equalSecrets(cookieValue(request.get_header_value("Cookie"), sessionCookie), sessionSecret);
    }

    // Calls must come from our own page: the token proves it read our
    // address, the Origin that no other site's page sent it.
    bool mayCall(const httplib::Request& request) const {
        return hasToken(request) && isOwnOrigin(request.get_header_value("Origin"), port);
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

    void serveCall(const httplib::Request& request, httplib::Response& response) {
        if (!mayCall(request)) return answerText(response, 403, "forbidden");
        Json arguments = parseCallArguments(request.body);
        if (arguments.is_discarded()) {
            return answerText(response, 400, "error parsing arguments: the body is not valid JSON");
        }
        CallOutcome outcome = callOperation(app, request.matches[1].str(), arguments);
        if (outcome.kind != CallOutcome::Kind::succeeded) {
            return answerText(response, statusFor(outcome.kind), outcome.message);
        }
        response.set_content(callResultText(outcome.result), "application/json");
    }

    void openSession(const httplib::Request& request, httplib::Response& response) const {
        if (!mayCall(request)) return answerText(response, 403, "forbidden");
        response.status = 204;
        response.set_header("Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", sessionCookie,
                                                      sessionSecret));
    }

    void serveGet(const httplib::Request& request, httplib::Response& response) const {
        if (startsWith(request.path, "/audio/") && !hasSession(request)) {
            return answerText(response, 403, "forbidden");
        }
        pageHandler(request, response);
    }

    void route() {
        server.new_task_queue = [] { return new ThreadPerConnection(); };
        server.set_tcp_nodelay(true);
        // A seeking player asks for many ranges; the connection stays for them.
        server.set_keep_alive_max_count(100000);
        server.set_socket_options(claimPortAlone);
        server.set_payload_max_length(options.bodyLimit);
        server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            // The library would cut any answer, errors included, to the
            // request's Range without checking it against the answer. The
            // audio route answers ranges itself and nothing else takes them,
            // so the library's copy of the parsed ranges goes. The request is
            // the server's own mutable object, handed to this hook as const.
            const_cast<httplib::Request&>(request).ranges.clear();
            if (!isOwnHost(request.get_header_value("Host"), port)) {
                answerText(response, 403, "forbidden: unexpected host");
                return httplib::Server::HandlerResponse::Handled;
            }
            // Compression only costs time on loopback (the library compresses
            // with brotli at its slowest setting: seconds for a large library),
            // so answers are never compressed.
            const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
            if (response.status == 413) answerText(response, 413, "request body too large");
        });
        server.Post(R"(/rpc/([A-Za-z]+))", [this](const httplib::Request& request, httplib::Response& response) {
            serveCall(request, response);
        });
        server.Post("/session", [this](const httplib::Request& request, httplib::Response& response) {
            openSession(request, response);
        });
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            serveGet(request, response);
        });
        HttpHandler files = [this](const httplib::Request& request, httplib::Response& response) {
            serveFile(request, response);
        };
        pageHandler = options.middleware ? options.middleware(files) : files;
        logRequestsTo(requestLogFile());
    }

    void logRequestsTo(std::string file) {
        if (file.empty()) return;
        server.set_logger([this, file](const httplib::Request& request, const httplib::Response& response) {
            std::string range = request.get_header_value("Range");
            std::string line = fmt::format("{} {} {} {}\n", request.method, request.path, range.empty() ? "-" : range,
                                           response.status);
            std::lock_guard lock(requestLogMu);
            // Binary: the same bytes on every system, no "\r" added on Windows.
            if (FILE* log = openCFile(file, "ab")) {
                std::fputs(line.c_str(), log);
                std::fclose(log);
            }
        });
    }
};

AssetServer::AssetServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AssetServer::~AssetServer() { stop(); }

Result<std::unique_ptr<AssetServer>> AssetServer::start(App& app, Options options) {
    auto impl = std::make_unique<Impl>(app, std::move(options));
    impl->route();
    int port = impl->options.port;
    if (port == 0) {
        port = impl->server.bind_to_any_port("127.0.0.1");
        if (port < 0) return fail("can't listen on 127.0.0.1: no free port");
    } else if (!impl->server.bind_to_port("127.0.0.1", port)) {
        return fail(fmt::format("can't listen on 127.0.0.1:{}: the port is taken or not allowed", port));
    }
    impl->port = port;
    impl->thread = std::thread([server = &impl->server] { server->listen_after_bind(); });
    // A stop before the accept loop has begun would be lost; the loop starts
    // within moments of the thread.
    while (!impl->server.is_running()) std::this_thread::yield();
    return std::unique_ptr<AssetServer>(new AssetServer(std::move(impl)));
}

int AssetServer::port() const { return impl_->port; }

const std::string& AssetServer::token() const { return impl_->token; }

std::string AssetServer::baseAddress() const { return fmt::format("http://127.0.0.1:{}/", impl_->port); }

std::string AssetServer::pageAddress() const { return baseAddress() + "#token=" + impl_->token; }

void AssetServer::stop() {
    if (!impl_->thread.joinable()) return;
    impl_->server.stop();
    impl_->thread.join();
}

}  // namespace mervo
