#pragma once

// A client connection of raw bytes for the server's tests: the bytes a
// client sends are the point of those tests, and an HTTP client would tidy
// them up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace mervo::testing {

using namespace std::chrono_literals;

// One connection to the server, sending bytes as given.
class RawConnection {
public:
    explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    // The next answer's status line and headers, and as much of its body as
    // its Content-Length gives; "" when the server closed without one.
    std::string answer() {
        std::string received = std::move(unread_);
        unread_.clear();
        for (;;) {
            size_t headEnd = received.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                size_t lengthAt = received.find("Content-Length: ");
                size_t length = lengthAt < headEnd ? std::stoul(received.substr(lengthAt + 16)) : 0;
                if (received.size() >= headEnd + 4 + length) {
                    unread_ = received.substr(headEnd + 4 + length);
                    return received.substr(0, headEnd + 4 + length);
                }
            }
            if (!receiveWithin(received, 30s)) return received;
        }
    }

    // True when the server closes the connection within the time.
    bool closedWithin(std::chrono::milliseconds time) {
        std::string ignored;
        auto deadline = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!receiveWithin(ignored, std::chrono::ceil<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now()))) {
                return closed_;
            }
        }
        return false;
    }

    // True when nothing arrives within the time and the server keeps the
    // connection; what does arrive is kept for answer().
    bool quietFor(std::chrono::milliseconds time) { return !receiveWithin(unread_, time) && !closed_; }

private:
    // False when nothing came in the time or the server closed.
    bool receiveWithin(std::string& into, std::chrono::milliseconds time) {
        pollfd watched{fd_, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(time.count())) <= 0) return false;
        char buffer[16 * 1024];
        ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            closed_ = true;
            return false;
        }
        into.append(buffer, static_cast<size_t>(got));
        return true;
    }

    int fd_;
    bool connected_ = false;
    bool closed_ = false;
    std::string unread_;
};

inline int statusOf(const std::string& answer) {
    return answer.starts_with("HTTP/1.1 ") ? std::stoi(answer.substr(9, 3)) : 0;
}

inline std::string bodyOf(const std::string& answer) {
    size_t headEnd = answer.find("\r\n\r\n");
    return headEnd == std::string::npos ? "" : answer.substr(headEnd + 4);
}

}  // namespace mervo::testing
