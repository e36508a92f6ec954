#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

#include "core/error.hpp"
#include "server/connection_limits.hpp"
#include "server/connection_places.hpp"
#include "server/quick_answer.hpp"
#include "server/quick_request.hpp"

namespace mervo {

class OpenFile;

// The HTTP library's server with its connections served by a loop of our
// own: the loop reads each request's head itself, within the limits above,
// before the library parses it, and readies it for the library (see
// request_head.hpp). A plain request may be answered by the loop itself,
// without the library (see quick_request.hpp).
class GuardedServer final : public httplib::Server {
public:
    // Answers a plain request on its connection's thread, or declines it
    // with nullopt: the library then answers it like any other.
    using QuickRoute = std::function<std::optional<QuickAnswer>(const QuickRequest&)>;

    explicit GuardedServer(ConnectionLimits limits);

    // Whether a whole head proves that our own page sent it (see
    // ConnectionPlaces); without one, every connection stays a stranger.
    using TrustCheck = std::function<bool(std::string_view head)>;

    // Set before the server listens.
    void setQuickRoute(QuickRoute route) { quickRoute_ = std::move(route); }
    void setTrustCheck(TrustCheck check) { trustCheck_ = std::move(check); }

    // The Keep-Alive value the library writes in each answer that keeps
    // its connection open, for quick answers to write the same.
    std::string keepAliveValue() const;

    // Listens on 127.0.0.1:port (0: any free port) with the limits'
    // backlog, on a socket no child process inherits; gives the port.
    Result<int> listenOnLoopback(int port);

    // Ends the connection once the answer being made on this thread has
    // gone out: for refusals that leave the request's body unread.
    static void closeAfterAnswer();

    // Sends bytes [offset, offset + length) of the file as the next part of
    // the answer being made on this thread, from the file straight to the
    // connection, and counts them written on the sink. False when the
    // connection fails, the file ends short, or the thread answers no
    // connection of a GuardedServer.
    static bool sendFileSlice(httplib::DataSink& sink, const OpenFile& file, std::uint64_t offset,
                              std::uint64_t length);

    int openConnections() const { return places_.open(); }

private:
    bool process_and_close_socket(socket_t sock) override;
    void serveConnection(socket_t sock, ConnectionPlaces::Ticket ticket);
    std::optional<QuickAnswer> quickAnswerTo(std::string_view head) const;

    ConnectionLimits limits_;
    QuickRoute quickRoute_;
    TrustCheck trustCheck_;
    ConnectionPlaces places_;
};

}  // namespace mervo
