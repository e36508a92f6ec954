/*
 * Keeps count of the server's connections, each entering as a stranger through arrive, perhaps
 * promoted by trust, and removed by leave. strangers_ counts holders neither trusted nor let go,
 * and trusted_ the promoted ones; every change to a holder must keep both in step, under mutex_.
 */
#include "server/connection_places.hpp"

namespace mervo {

std::optional<ConnectionPlaces::Ticket> ConnectionPlaces::arrive(SocketHandle socket) {
    std::lock_guard lock(mutex_);
    if (strangers_ >= strangerPlaces_ && !makeRoomForStranger()) return std::nullopt;
    Ticket ticket = nextTicket_++;
    holders_.emplace(ticket, Holder{.socket = socket});
    ++strangers_;
    return ticket;
}

// Expects the caller to hold mutex_. False when no stranger is waiting for a head, and then arrive
// turns the newcomer away.
bool ConnectionPlaces::makeRoomForStranger() {
    for (auto& [ticket, holder] : holders_) {
        if (holder.trusted || !holder.awaitingHead || holder.letGo) continue;
        // Its own thread sees the connection end and leaves; the socket is
        // closed only after that, so it is still this connection's here.
        shutdownSocket(holder.socket);
        // Its place is given back here, so leave must not subtract it again.
        holder.letGo = true;
        --strangers_;
        return true;
    }
    return false;
}

bool ConnectionPlaces::trust(Ticket ticket) {
    std::lock_guard lock(mutex_);
    Holder& holder = holders_.at(ticket);
    if (holder.trusted) return true;
    if (holder.letGo || trusted_ >= trustedPlaces_) return false;
    holder.trusted = true;
    ++trusted_;
    --strangers_;
    return true;
}

void ConnectionPlaces::setAwaitingHead(Ticket ticket, bool awaiting) {
    std::lock_guard lock(mutex_);
    holders_.at(ticket).awaitingHead = awaiting;
}

void ConnectionPlaces::leave(Ticket ticket) {
    std::lock_guard lock(mutex_);
    auto found = holders_.find(ticket);
    if (found == holders_.end()) return;
    if (found->second.trusted) {
        --trusted_;
    } else if (!found->second.letGo) {
        --strangers_;
    }
    holders_.erase(found);
}

int ConnectionPlaces::open() const {
    std::lock_guard lock(mutex_);
    // Includes connections let go that have not left yet.
    return static_cast<int>(holders_.size());
}

}  // namespace mervo
