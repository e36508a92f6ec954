/*
 * Finds the descriptor of a request's connection and waits on a thread for it to hang up, which is
 * passed on through a stop source. The destructor ends the wait through a pipe, joins the thread
 * and only then closes the pipe. The connection's descriptor is borrowed and is not closed here.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/connection_watch.hpp"

namespace mervo {

namespace {

struct Endpoint {
    std::string address;
    int port = -1;
};

// Gives the port in host byte order; nullopt for other families, such as Unix sockets, which have
// no port.
std::optional<Endpoint> endpointOf(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return Endpoint{text, ntohs(v4.sin_port)};
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        return Endpoint{text, ntohs(v6.sin6_port)};
    }
    return std::nullopt;
}

// Files and pipes fail getsockname and listening sockets fail getpeername, so both are ruled out.
// The remote address is compared as text and must be spelled the way inet_ntop writes it.
bool isConnection(int fd, int localPort, const std::string& remoteAddress, int remotePort) {
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) return false;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) return false;
    auto ours = endpointOf(local);
    auto theirs = endpointOf(peer);
    return ours && theirs && ours->port == localPort && theirs->port == remotePort && theirs->address == remoteAddress;
}

// The server library keeps the socket to itself; the connection is found
// among the process's open descriptors by its two ends, which no other
// socket of the process shares while the request is being answered.
int findConnection(int localPort, const std::string& remoteAddress, int remotePort) {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return -1;
    int found = -1;
    while (dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor of this listing itself.
        if (*end != '\0' || end == entry->d_name || fd == ::dirfd(folder)) continue;
        if (isConnection(static_cast<int>(fd), localPort, remoteAddress, remotePort)) {
            found = static_cast<int>(fd);
            break;
        }
    }
    ::closedir(folder);
    return found;
}

}  // namespace

struct ConnectionWatch::Impl {
    std::stop_source closed;
    int wake[2] = {-1, -1};
    std::thread watcher;

    void watch(int connection) {
        // POLLIN is not asked for on the connection, so unread request bytes do not end the wait.
        pollfd fds[2] = {{connection, POLLRDHUP, 0}, {wake[0], POLLIN, 0}};
        // A signal can interrupt poll; the wait then starts again.
        while (::poll(fds, 2, -1) < 0) {}
        // Stop callbacks run on this thread, so the destructor's join waits for them to finish.
        if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) closed.request_stop();
    }
};

ConnectionWatch::ConnectionWatch(int localPort, const std::string& remoteAddress, int remotePort)
    : impl_(std::make_unique<Impl>()) {
    int connection = findConnection(localPort, remoteAddress, remotePort);
    if (connection < 0 || ::pipe2(impl_->wake, O_CLOEXEC) != 0) return;
    // The thread uses a plain pointer to Impl, which stays valid because the destructor joins
    // before impl_ is released.
    impl_->watcher = std::thread([impl = impl_.get(), connection] { impl->watch(connection); });
}

ConnectionWatch::~ConnectionWatch() {
    if (impl_->watcher.joinable()) {
        char done = 1;
        (void)!::write(impl_->wake[1], &done, 1);
        impl_->watcher.join();
    }
    // The ends are still -1 when no pipe was made.
    for (int fd : impl_->wake) {
        if (fd >= 0) ::close(fd);
    }
}

std::stop_token ConnectionWatch::closed() const { return impl_->closed.get_token(); }

}  // namespace mervo
