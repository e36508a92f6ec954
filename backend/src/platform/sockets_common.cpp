// The parts of the socket interface that both platforms share; only the
// headers that declare it differ.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "platform/sockets.hpp"

namespace mervo {

bool listenOnLoopbackPort(SocketHandle socket, int port, int backlog) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port and address go into the structure in network byte order, hence htons and htonl.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // decltype does not evaluate the call, so no socket is made; it only names the system's handle
    // type, int on POSIX and SOCKET on Windows.
    auto native = static_cast<decltype(::socket(0, 0, 0))>(socket);
    // listen runs only if bind succeeded. On failure the socket stays open and is still the
    // caller's to close.
    return ::bind(native, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(native, backlog) == 0;
}

std::optional<SocketEndpoint> socketEndpoint(SocketHandle socket, bool peer) {
    auto native = static_cast<decltype(::socket(0, 0, 0))>(socket);
    // Large enough for either address family, as the family is known only after the call.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    // Asking for the peer of an unconnected socket fails and ends here.
    if ((peer ? ::getpeername(native, raw, &length) : ::getsockname(native, raw, &length)) != 0) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = "";
    SocketEndpoint endpoint;
    if (address.ss_family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        endpoint.port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        endpoint.port = ntohs(v6.sin6_port);
    } else {
        return std::nullopt;
    }
    endpoint.ip = text;
    return endpoint;
}

}  // namespace mervo
