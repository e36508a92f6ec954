#pragma once

#include <atomic>
#include <cstdint>

#include <httplib.h>

#include "core/error.hpp"
#include "server/connection_limits.hpp"

namespace mervo {

class OpenFile;

// The HTTP library's server with its connections served by a loop of our
// own: the loop reads each request's head itself, within the limits above,
// before the library parses it, and readies it for the library (see
// request_head.hpp).
class GuardedServer final : public httplib::Server {
public:
    explicit GuardedServer(ConnectionLimits limits);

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

    int openConnections() const { return open_.load(); }

private:
    bool process_and_close_socket(socket_t sock) override;
    void serveConnection(socket_t sock);

    ConnectionLimits limits_;
    std::atomic<int> open_{0};
};

}  // namespace mervo
