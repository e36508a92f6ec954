#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mervo {

// A socket as the system names it, in an integer wide enough for every
// platform's handle.
using SocketHandle = std::uintptr_t;

// What the system gives instead of a socket it could not make.
inline constexpr SocketHandle noSocket = ~SocketHandle{0};

// A new TCP socket for IPv4 that no child process inherits; noSocket when
// the system has none to give.
SocketHandle newStreamSocket();

// Keeps the port the socket is bound to for this program alone, while still
// allowing a port whose last connections are closing to be taken again.
void claimPortAlone(SocketHandle socket);

// Binds the socket to 127.0.0.1:port (0: any free port) and listens with
// the backlog; false when the system refuses either.
bool listenOnLoopbackPort(SocketHandle socket, int port, int backlog);

struct SocketEndpoint {
    std::string ip;
    int port = 0;
};

// The address of the socket's own end, or of its peer's.
std::optional<SocketEndpoint> socketEndpoint(SocketHandle socket, bool peer);

// Makes each send go out as it is written, and fail once it has made no
// progress for sendTimeout.
void sendPromptly(SocketHandle socket, std::chrono::milliseconds sendTimeout);

enum class SocketEvent { readable, writable };

// Waits up to timeout for the event: more than 0 when it came, 0 when the
// time ran out, less than 0 when the socket failed.
int waitForSocket(SocketHandle socket, SocketEvent event, std::chrono::milliseconds timeout);

// One send and one receive of at most the given bytes; the count, 0 when the
// peer closed (receive), less than 0 on failure. A send to a closed peer
// fails rather than ending the process.
std::int64_t sendSome(SocketHandle socket, std::string_view bytes);
std::int64_t receiveSome(SocketHandle socket, char* destination, std::size_t size);

// Sends the bytes of `first` and then of `second` to a connected socket
// with one system call, which may send fewer; gives the count sent, -1 when
// the socket fails. With `moreFollows` the caller sends more at once (a
// file's slice after an answer's head), and the system may hold these bytes
// back a moment to send them in the same packet.
std::int64_t sendBuffers(SocketHandle socket, std::string_view first, std::string_view second, bool moreFollows);

// Ends our direction of the connection: the peer reads the end of what we
// sent, and we may still read what it sends.
void endSending(SocketHandle socket);

// Ends both directions of the connection, then gives the socket back.
void shutdownSocket(SocketHandle socket);
void closeSocket(SocketHandle socket);

}  // namespace mervo
