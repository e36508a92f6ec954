#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/sockets.hpp"

namespace mervo {

// Who holds the server's connections. Any local process can open one, so a
// connection is a stranger until it shows a head that proves it is our page
// (its token or session cookie); after that it is trusted for as long as it
// lasts. Strangers and the trusted have places of their own: strangers that
// sit idle, or trickle a head, can never take the page's places. When the
// strangers' places are full, a newcomer takes the place of the stranger that
// has waited longest for a head, whose connection is ended for it.
class ConnectionPlaces {
public:
    using Ticket = std::uint64_t;

    ConnectionPlaces(int trusted, int strangers) : trustedPlaces_(trusted), strangerPlaces_(strangers) {}

    // A place for a new connection, as a stranger; nullopt when every
    // stranger's place is held by a connection in the middle of a request.
    std::optional<Ticket> arrive(SocketHandle socket);

    // The connection has shown a trusted head: it moves to the trusted
    // places. False when they are all held; it then stays a stranger.
    bool trust(Ticket ticket);

    // Whether the connection waits for its next head, when a stranger may
    // be let go for a newcomer, or is in the middle of a request.
    void setAwaitingHead(Ticket ticket, bool awaiting);

    // The connection has ended; its socket may be closed after this.
    void leave(Ticket ticket);

    int open() const;

private:
    struct Holder {
        SocketHandle socket;
        bool trusted = false;
        bool awaitingHead = true;
        bool letGo = false;
    };

    bool makeRoomForStranger();

    const int trustedPlaces_;
    const int strangerPlaces_;
    mutable std::mutex mutex_;
    std::map<Ticket, Holder> holders_;  // by arrival: the first is the oldest
    Ticket nextTicket_ = 0;
    int trusted_ = 0;
    int strangers_ = 0;  // not counting those let go
};

}  // namespace mervo
