// winsock2.h goes first: windows.h would otherwise bring in the old winsock.h.
#include <winsock2.h>

#include <windows.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/connection_watch.hpp"

namespace mervo {

namespace {

using namespace std::chrono_literals;

// The server library keeps its sockets to itself, and Windows offers no way
// to find one from outside; the system's table of TCP connections does name
// the connection by its two ends, so it is looked up there now and then.
constexpr auto lookInterval = 250ms;

enum class Seen { open, gone, unknown };

struct Endpoints {
    int family = AF_INET;
    in_addr v4{};
    in6_addr v6{};
    u_short localPort = 0;  // in network order, as the table keeps them
    u_short remotePort = 0;
};

std::optional<Endpoints> endpointsOf(int localPort, const std::string& remoteAddress, int remotePort) {
    Endpoints ends;
    ends.localPort = htons(static_cast<u_short>(localPort));
    ends.remotePort = htons(static_cast<u_short>(remotePort));
    if (inet_pton(AF_INET, remoteAddress.c_str(), &ends.v4) == 1) return ends;
    ends.family = AF_INET6;
    if (inet_pton(AF_INET6, remoteAddress.c_str(), &ends.v6) == 1) return ends;
    return std::nullopt;
}

std::optional<std::vector<char>> tcpTable(int family, TCP_TABLE_CLASS kind) {
    DWORD size = 0;
    std::vector<char> buffer;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between asking its size and reading it.
    for (int attempt = 0; attempt < 3 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size);
        result = GetExtendedTcpTable(buffer.data(), &size, FALSE, family, kind, 0);
    }
    if (result != NO_ERROR) return std::nullopt;
    return buffer;
}

// A client that has closed leaves our end in CLOSE_WAIT.
Seen judge(DWORD state) { return state == MIB_TCP_STATE_ESTAB ? Seen::open : Seen::gone; }

// Whether our end of the connection still stands with its client there.
// No other socket can have the same local port and the same remote end, so
// the owning process need not be asked (which costs the system a search).
Seen lookUp(const Endpoints& ends) {
    if (ends.family == AF_INET) {
        auto buffer = tcpTable(AF_INET, TCP_TABLE_BASIC_CONNECTIONS);
        if (!buffer) return Seen::unknown;
        const auto* table = reinterpret_cast<const MIB_TCPTABLE*>(buffer->data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const auto& row = table->table[i];
            if (static_cast<u_short>(row.dwLocalPort) == ends.localPort &&
                static_cast<u_short>(row.dwRemotePort) == ends.remotePort && row.dwRemoteAddr == ends.v4.s_addr) {
                return judge(row.dwState);
            }
        }
        return Seen::gone;
    }
    // IPv6 has no basic table.
    auto buffer = tcpTable(AF_INET6, TCP_TABLE_OWNER_PID_CONNECTIONS);
    if (!buffer) return Seen::unknown;
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer->data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const auto& row = table->table[i];
        if (static_cast<u_short>(row.dwLocalPort) == ends.localPort &&
            static_cast<u_short>(row.dwRemotePort) == ends.remotePort &&
            std::memcmp(row.ucRemoteAddr, &ends.v6, sizeof ends.v6) == 0) {
            return judge(row.dwState);
        }
    }
    return Seen::gone;
}

}  // namespace

struct ConnectionWatch::Impl {
    std::stop_source closed;
    std::mutex mu;  // guards ending
    std::condition_variable wake;
    bool ending = false;
    std::thread watcher;

    void watch(const Endpoints& ends) {
        std::unique_lock lock(mu);
        while (!wake.wait_for(lock, lookInterval, [this] { return ending; })) {
            if (lookUp(ends) == Seen::gone) {
                closed.request_stop();
                return;
            }
        }
    }
};

ConnectionWatch::ConnectionWatch(int localPort, const std::string& remoteAddress, int remotePort)
    : impl_(std::make_unique<Impl>()) {
    auto ends = endpointsOf(localPort, remoteAddress, remotePort);
    // A connection the table does not show now would only ever look gone.
    if (!ends || lookUp(*ends) != Seen::open) return;
    impl_->watcher = std::thread([impl = impl_.get(), ends = *ends] { impl->watch(ends); });
}

ConnectionWatch::~ConnectionWatch() {
    if (!impl_->watcher.joinable()) return;
    {
        std::lock_guard lock(impl_->mu);
        impl_->ending = true;
    }
    impl_->wake.notify_all();
    impl_->watcher.join();
}

std::stop_token ConnectionWatch::closed() const { return impl_->closed.get_token(); }

}  // namespace mervo
