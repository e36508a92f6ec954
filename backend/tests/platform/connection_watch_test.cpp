#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/connection_watch.hpp"

namespace mervo {
namespace {

using namespace std::chrono_literals;

// Waits on the watch of its own request until the client goes away or the
// time is up, and reports which came first.
class WatchingServer {
public:
    WatchingServer() {
        server_.Get("/wait", [this](const httplib::Request& request, httplib::Response& response) {
            ConnectionWatch watch(request.local_port, request.remote_addr, request.remote_port);
            std::mutex mu;
            std::condition_variable closed;
            bool fired = false;
            std::stop_callback onClose(watch.closed(), [&] {
                std::lock_guard lock(mu);
                fired = true;
                closed.notify_all();
            });
            std::unique_lock lock(mu);
            verdict_.set_value(closed.wait_for(lock, 10s, [&] { return fired; }));
            response.set_content("done", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~WatchingServer() {
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }
    // True when the watch fired before the time was up.
    bool fired() { return verdict_.get_future().get(); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::promise<bool> verdict_;
};

TEST(ConnectionWatch, FiresWhenTheClientGoesAway) {
    WatchingServer server;
    httplib::Client client("127.0.0.1", server.port());
    // The client gives up first; its connection closes with it.
    client.set_read_timeout(std::chrono::milliseconds(300));
    EXPECT_FALSE(client.Get("/wait"));
    client.stop();
    EXPECT_TRUE(server.fired());
}

}  // namespace
}  // namespace mervo
