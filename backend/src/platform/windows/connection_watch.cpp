#include "platform/connection_watch.hpp"

namespace mervo {

// No watcher yet: requests wait for their load to end.
struct ConnectionWatch::Impl {
    std::stop_source closed;
};

ConnectionWatch::ConnectionWatch(int, const std::string&, int) : impl_(std::make_unique<Impl>()) {}

ConnectionWatch::~ConnectionWatch() = default;

std::stop_token ConnectionWatch::closed() const { return impl_->closed.get_token(); }

}  // namespace mervo
