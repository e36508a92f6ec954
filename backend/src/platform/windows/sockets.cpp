/*
 * Thin Winsock wrappers behind the portable socket functions; handles go through native() to
 * become a SOCKET again. Failures come back as Winsock's own negative result or invalid handle,
 * with the reason left in WSAGetLastError. The caller owns the handle from newStreamSocket until
 * closeSocket.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/sockets.hpp"

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace mervo {

namespace {

SOCKET native(SocketHandle socket) { return static_cast<SOCKET>(socket); }

}  // namespace

// No child process inherits it.
SocketHandle newStreamSocket() {
    return static_cast<SocketHandle>(
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
}

// SO_REUSEADDR on Windows lets another program take a port in use, so the
// port is claimed exclusively instead.
void claimPortAlone(SocketHandle socket) {
    BOOL yes = TRUE;
    ::setsockopt(native(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

void sendPromptly(SocketHandle socket, std::chrono::milliseconds sendTimeout) {
    int yes = 1;
    ::setsockopt(native(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    // Windows reads this option as a DWORD of milliseconds, not a timeval: 1500 ms is passed as
    // 1500, and 0 means no time limit.
    DWORD timeout = static_cast<DWORD>(sendTimeout.count());
    ::setsockopt(native(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
}

// Positive when the socket is ready, 0 on timeout, negative on failure. An error or hang-up also
// counts as ready, since revents is not looked at; the next send or receive reveals it.
int waitForSocket(SocketHandle socket, SocketEvent event, std::chrono::milliseconds timeout) {
    WSAPOLLFD watched{};
    watched.fd = native(socket);
    watched.events = event == SocketEvent::readable ? POLLIN : POLLOUT;
    return ::WSAPoll(&watched, 1, static_cast<int>(timeout.count()));
}

std::int64_t sendSome(SocketHandle socket, std::string_view bytes) {
    return ::send(native(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
}

// 0 for a non-empty buffer means the peer has finished sending; -1 is a failure.
std::int64_t receiveSome(SocketHandle socket, char* destination, std::size_t size) {
    return ::recv(native(socket), destination, static_cast<int>(size), 0);
}

// Windows has no hint that more follows; the send goes out as it is.
std::int64_t sendBuffers(SocketHandle socket, std::string_view first, std::string_view second, bool) {
    WSABUF pieces[2] = {{static_cast<ULONG>(first.size()), const_cast<char*>(first.data())},
                        {static_cast<ULONG>(second.size()), const_cast<char*>(second.data())}};
    DWORD sent = 0;
    if (::WSASend(native(socket), pieces, second.empty() ? 1 : 2, &sent, 0, nullptr, nullptr) != 0) {
        return -1;
    }
    return sent;
}

// The peer sees the end of the stream, while this side can still receive.
void endSending(SocketHandle socket) { ::shutdown(native(socket), SD_SEND); }

void shutdownSocket(SocketHandle socket) { ::shutdown(native(socket), SD_BOTH); }

void closeSocket(SocketHandle socket) { ::closesocket(native(socket)); }

}  // namespace mervo
