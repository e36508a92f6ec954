/*
 * Wraps the IPv4 stream socket calls behind SocketHandle, which native turns back into a
 * descriptor for each of them. Results of sending, receiving and waiting are passed on as the
 * system gives them, with the reason for a negative one left in errno.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sockets.hpp"

namespace mervo {

namespace {

int native(SocketHandle socket) { return static_cast<int>(socket); }

}  // namespace

SocketHandle newStreamSocket() { return static_cast<SocketHandle>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

// Only the standard reuse of a port whose last connections are still
// closing; never SO_REUSEPORT, which would let a second Mervo on the same
// remembered port split the page's requests with this one.
void claimPortAlone(SocketHandle socket) {
    int yes = 1;
    ::setsockopt(native(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void sendPromptly(SocketHandle socket, std::chrono::milliseconds sendTimeout) {
    // Turns off Nagle's algorithm, so small writes don't wait for earlier data to be acknowledged.
    int yes = 1;
    ::setsockopt(native(socket), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    timeval timeout{};
    // Split into whole seconds and the remaining microseconds: 1500 ms becomes 1 s and 500000 us.
    // A timeout of zero means sends may block without limit.
    timeout.tv_sec = static_cast<time_t>(sendTimeout.count() / 1000);
    timeout.tv_usec = static_cast<suseconds_t>(sendTimeout.count() % 1000 * 1000);
    ::setsockopt(native(socket), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

int waitForSocket(SocketHandle socket, SocketEvent event, std::chrono::milliseconds timeout) {
    pollfd watched{};
    watched.fd = native(socket);
    watched.events = event == SocketEvent::readable ? POLLIN : POLLOUT;
    int ready;
    while ((ready = ::poll(&watched, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {}
    // Positive when the socket is ready, which includes an error or hang-up, 0 when the time ran
    // out and negative when poll failed.
    return ready;
}

std::int64_t sendSome(SocketHandle socket, std::string_view bytes) {
    // Unlike sendBuffers, this doesn't retry after an interruption, so the caller may see EINTR.
    return ::send(native(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::int64_t receiveSome(SocketHandle socket, char* destination, std::size_t size) {
    return ::recv(native(socket), destination, size, 0);
}

std::int64_t sendBuffers(SocketHandle socket, std::string_view first, std::string_view second, bool moreFollows) {
    iovec pieces[2] = {{const_cast<char*>(first.data()), first.size()},
                       {const_cast<char*>(second.data()), second.size()}};
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = second.empty() ? 1 : 2;
    int flags = MSG_NOSIGNAL;
#ifdef MSG_MORE
    // Lets the kernel hold back a partly filled packet until the bytes that follow arrive.
    if (moreFollows) flags |= MSG_MORE;
#endif
    ssize_t sent;
    do {
        sent = ::sendmsg(native(socket), &message, flags);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

// The peer sees the end of the stream after the data already queued, and we can still receive.
void endSending(SocketHandle socket) { ::shutdown(native(socket), SHUT_WR); }

// Ends both directions but keeps the descriptor, which stays taken until closeSocket.
void shutdownSocket(SocketHandle socket) { ::shutdown(native(socket), SHUT_RDWR); }

void closeSocket(SocketHandle socket) { ::close(native(socket)); }

}  // namespace mervo
