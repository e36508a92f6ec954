#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace mervo {

// What one client may cost the server before any handler has run.
struct ConnectionLimits {
    // Connections of our own page open at once, far above the handful a
    // page keeps; one more is answered 503 and closed.
    int connections = 128;
    // Connections that have not yet shown they are our page's: one more
    // ends the one that has waited longest for a head (see ConnectionPlaces).
    int strangerConnections = 64;
    // Connections waiting to be accepted.
    int backlog = 512;
    // A request's line and header lines together.
    std::size_t headBytes = 16 * 1024;
    // The time for a whole head, counted from when the server starts
    // waiting for it: a client that trickles its headers, or keeps an idle
    // connection, is let go after it.
    std::chrono::milliseconds headDeadline{10'000};
    // Bytes after the head, chunk framing included: a body the handlers
    // never asked for is not read without end.
    std::uint64_t bodyBytes = 128 << 20;
    // The longest wait for a client to send or take bytes mid-request.
    std::chrono::milliseconds ioTimeout{5'000};
};

}  // namespace mervo
