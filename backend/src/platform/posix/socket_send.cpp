/*
 * Sends two buffers in order with one sendmsg call, without joining them first. Fewer bytes than
 * both hold may be sent, so the caller must go by the returned count.
 */
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

#include "platform/socket_send.hpp"

namespace mervo {

std::int64_t sendBuffers(std::uintptr_t socket, std::string_view first, std::string_view second, bool moreFollows) {
    iovec pieces[2] = {{const_cast<char*>(first.data()), first.size()},
                       {const_cast<char*>(second.data()), second.size()}};
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = second.empty() ? 1 : 2;
    // A connection the peer has closed gives EPIPE instead of a SIGPIPE signal.
    int flags = MSG_NOSIGNAL;
#ifdef MSG_MORE
    if (moreFollows) flags |= MSG_MORE;
#endif
    ssize_t sent;
    do {
        sent = ::sendmsg(static_cast<int>(socket), &message, flags);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

}  // namespace mervo
