#pragma once

#include <memory>
#include <stop_token>
#include <string>

namespace mervo {

// Watches the connection that a request of the loopback server arrived on
// and fires closed() when its client goes away, so a request whose page has
// given up stops waiting. Where the connection cannot be found, or on a
// platform without a watcher, closed() never fires and the request simply
// waits to the end.
class ConnectionWatch {
public:
    // The request's local port and its client's address and port.
    ConnectionWatch(int localPort, const std::string& remoteAddress, int remotePort);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    std::stop_token closed() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace mervo
