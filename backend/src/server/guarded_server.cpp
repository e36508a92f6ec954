#include "server/guarded_server.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "platform/open_file.hpp"
#include "platform/sockets.hpp"
#include "server/plain_text.hpp"
#include "server/request_head.hpp"

namespace mervo {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Set by a handler that leaves its request's body unread, read by the loop
// of the connection that the handler runs on.
thread_local bool closeRequested = false;

SocketHandle handle(socket_t sock) { return static_cast<SocketHandle>(sock); }

int waitFor(socket_t sock, SocketEvent event, std::chrono::milliseconds timeout) {
    return waitForSocket(handle(sock), event, timeout);
}

// One connection's bytes: the loop reads each head into it, the library
// then reads that head (less its Range lines) and the body through it.
class ConnectionStream final : public httplib::Stream {
public:
    enum class Head { ready, ended, tooLarge };

    ConnectionStream(socket_t sock, const ConnectionLimits& limits) : sock_(sock), limits_(limits) {}

    // Reads the next request's head; ends when the client closes or stays
    // silent, when the head does not come whole within the deadline, and
    // when the server stops listening.
    Head awaitHead(const std::atomic<socket_t>& listener) {
        received_.erase(0, receivedRead_);
        receivedRead_ = 0;
        head_.clear();
        headRead_ = 0;
        bodyRead_ = 0;
        range_.reset();
        auto deadline = Clock::now() + limits_.headDeadline;
        for (;;) {
            if (auto length = headLength(received_)) {
                if (*length > limits_.headBytes) return Head::tooLarge;
                headLength_ = *length;
                return Head::ready;
            }
            if (received_.size() > limits_.headBytes) return Head::tooLarge;
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms || listener == INVALID_SOCKET) return Head::ended;
            // Wakes now and then to see whether the server is stopping.
            int ready = waitFor(sock_, SocketEvent::readable, std::min<std::chrono::milliseconds>(left, 100ms));
            if (ready < 0 || (ready > 0 && receive() <= 0)) return Head::ended;
        }
    }

    // The head awaitHead found, as it came.
    std::string_view head() const { return std::string_view(received_).substr(0, headLength_); }

    // Readies the head for the library to read, its Range lines set aside.
    void passHeadToLibrary() {
        PreparedHead head = prepareHead(this->head());
        head_ = std::move(head.head);
        range_ = std::move(head.range);
        receivedRead_ = headLength_;
    }

    // Sends an answer made without the library, after which the connection
    // awaits the next head.
    bool sendQuickAnswer(const QuickAnswer& answer) {
        receivedRead_ = headLength_;
        const QuickContent& content = answer.content;
        if (content.file) {
            return sendPieces(answer.head, {}, true) &&
                   sendFileBytes(*content.file, answer.slice.start, answer.slice.length);
        }
        return sendPieces(answer.head, std::string_view(*content.bytes).substr(answer.slice.start, answer.slice.length),
                          false);
    }

    const std::optional<std::string>& range() const { return range_; }

    // Answers 503 to the head awaitHead found and ends the connection. The
    // rest of what the client sends is read and dropped for a moment, so it
    // sees the answer rather than a reset.
    void refuseAsBusy() {
        if (!sendAll(rawPlainTextAnswer(503, "Service Unavailable", "too many connections\n"))) return;
        endSending(handle(sock_));
        auto deadline = Clock::now() + 1s;
        std::uint64_t dropped = 0;
        char chunk[16 * 1024];
        while (dropped < limits_.bodyBytes && Clock::now() < deadline &&
               waitFor(sock_, SocketEvent::readable,
                       std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now())) > 0) {
            std::int64_t got = receiveSome(handle(sock_), chunk, sizeof chunk);
            if (got <= 0) return;
            dropped += static_cast<std::uint64_t>(got);
        }
    }

    bool sendAll(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t sent = write(bytes.data(), bytes.size());
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    bool is_readable() const override {
        return receivedRead_ < received_.size() || waitFor(sock_, SocketEvent::readable, limits_.ioTimeout) > 0;
    }

    bool is_writable() const override { return waitFor(sock_, SocketEvent::writable, limits_.ioTimeout) > 0; }

    ssize_t read(char* destination, size_t size) override {
        if (headRead_ < head_.size()) return copyOut(head_, headRead_, destination, size);
        if (bodyRead_ >= limits_.bodyBytes) return -1;
        size = static_cast<size_t>(std::min<std::uint64_t>(size, limits_.bodyBytes - bodyRead_));
        if (receivedRead_ == received_.size()) {
            received_.clear();
            receivedRead_ = 0;
            if (waitFor(sock_, SocketEvent::readable, limits_.ioTimeout) <= 0) return -1;
            if (ssize_t got = receive(); got <= 0) return got;
        }
        ssize_t copied = copyOut(received_, receivedRead_, destination, size);
        bodyRead_ += static_cast<std::uint64_t>(copied);
        return copied;
    }

    ssize_t write(const char* bytes, size_t size) override {
        if (sentAhead_ > 0) return static_cast<ssize_t>(countSentAhead(size));
        size = std::min<size_t>(size, 1 << 30);
        return static_cast<ssize_t>(sendSome(handle(sock_), std::string_view(bytes, size)));
    }

    // Sends a slice of a file for the library. It writes the answer and
    // counts its bytes, so the next `length` bytes it writes are taken as
    // these, already sent.
    bool sendFile(const OpenFile& file, std::uint64_t offset, std::uint64_t length) {
        if (!sendFileBytes(file, offset, length)) return false;
        sentAhead_ = length;
        return true;
    }

    // The ends of a connection stay the same for all its requests.
    void get_remote_ip_and_port(std::string& ip, int& port) const override { remote_.get(sock_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { local_.get(sock_, false, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    struct Endpoint {
        std::optional<SocketEndpoint> known;

        void get(socket_t sock, bool peer, std::string& ip, int& port) {
            if (!known) known = socketEndpoint(handle(sock), peer);
            ip = known ? known->ip : "";
            port = known ? known->port : 0;
        }
    };

    // Sends a slice of a file from the file itself, going on after short sends.
    bool sendFileBytes(const OpenFile& file, std::uint64_t offset, std::uint64_t length) {
        while (length > 0) {
            std::int64_t sent = file.sendSome(handle(sock_), offset, length);
            if (sent <= 0) return false;
            offset += static_cast<std::uint64_t>(sent);
            length -= static_cast<std::uint64_t>(sent);
        }
        return true;
    }

    // Sends both, going on after short sends.
    bool sendPieces(std::string_view first, std::string_view second, bool moreFollows) {
        while (!first.empty() || !second.empty()) {
            std::int64_t sent = sendBuffers(handle(sock_), first, second.substr(0, 1 << 30), moreFollows);
            if (sent <= 0) return false;
            size_t fromFirst = std::min(static_cast<size_t>(sent), first.size());
            first.remove_prefix(fromFirst);
            second.remove_prefix(static_cast<size_t>(sent) - fromFirst);
        }
        return true;
    }

    size_t countSentAhead(size_t size) {
        size_t counted = static_cast<size_t>(std::min<std::uint64_t>(size, sentAhead_));
        sentAhead_ -= counted;
        return counted;
    }

    // Receives straight after the bytes already held, a few hundred reads
    // for a library document of megabytes.
    ssize_t receive() {
        constexpr size_t chunk = 64 * 1024;
        size_t held = received_.size();
        ssize_t got = 0;
        received_.resize_and_overwrite(held + chunk, [&](char* bytes, size_t) {
            got = static_cast<ssize_t>(receiveSome(handle(sock_), bytes + held, chunk));
            return held + static_cast<size_t>(std::max<ssize_t>(got, 0));
        });
        return got;
    }

    static ssize_t copyOut(const std::string& from, size_t& offset, char* destination, size_t size) {
        size_t count = std::min(size, from.size() - offset);
        std::memcpy(destination, from.data() + offset, count);
        offset += count;
        return static_cast<ssize_t>(count);
    }

    socket_t sock_;
    const ConnectionLimits& limits_;
    size_t headLength_ = 0;  // of the head at the start of received_
    std::string head_;       // this request's head for the library, less its Range lines
    size_t headRead_ = 0;
    std::string received_;  // bytes received after the head and not yet read
    size_t receivedRead_ = 0;
    std::uint64_t bodyRead_ = 0;
    std::optional<std::string> range_;
    std::uint64_t sentAhead_ = 0;  // bytes the library will write that have gone out already
    mutable Endpoint remote_, local_;
};

// The connection whose request is being answered on this thread.
thread_local ConnectionStream* answering = nullptr;

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits)
    : limits_(limits), places_(limits.connections, limits.strangerConnections) {
    set_keep_alive_timeout(std::max<time_t>(1, std::chrono::ceil<std::chrono::seconds>(limits_.headDeadline).count()));
}

Result<int> GuardedServer::listenOnLoopback(int port) {
    std::string where = port == 0 ? "127.0.0.1" : fmt::format("127.0.0.1:{}", port);
    SocketHandle sock = newStreamSocket();
    if (sock == noSocket) return fail(fmt::format("can't listen on {}: no socket", where));
    claimPortAlone(sock);
    auto bound = listenOnLoopbackPort(sock, port, limits_.backlog) ? socketEndpoint(sock, false) : std::nullopt;
    if (!bound) {
        closeSocket(sock);
        return fail(port == 0 ? "can't listen on 127.0.0.1: no free port"
                              : fmt::format("can't listen on {}: the port is taken or not allowed", where));
    }
    svr_sock_ = static_cast<socket_t>(sock);
    return bound->port;
}

std::string GuardedServer::keepAliveValue() const {
    return fmt::format("timeout={}, max={}", keep_alive_timeout_sec_, keep_alive_max_count_);
}

void GuardedServer::closeAfterAnswer() { closeRequested = true; }

bool GuardedServer::sendFileSlice(httplib::DataSink& sink, const OpenFile& file, std::uint64_t offset,
                                  std::uint64_t length) {
    if (!answering || !answering->sendFile(file, offset, length)) return false;
    // Nothing is read from this pointer: the stream counts the bytes as sent.
    static const char sentAlready = 0;
    return sink.write(&sentAlready, static_cast<size_t>(length));
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    // An answer's head and body go out as they are written: waiting to gather
    // more would hold a range's last bytes until the client acknowledges the
    // head, which a client may delay by tens of milliseconds. A send that
    // makes no progress for the timeout fails, so the sends need no wait
    // before them.
    sendPromptly(handle(sock), limits_.ioTimeout);
    if (auto ticket = places_.arrive(handle(sock))) {
        serveConnection(sock, *ticket);
        places_.leave(*ticket);
    } else {
        ConnectionStream refused(sock, limits_);
        if (refused.awaitHead(svr_sock_) == ConnectionStream::Head::ready) refused.refuseAsBusy();
    }
    shutdownSocket(handle(sock));
    closeSocket(handle(sock));
    return true;
}

void GuardedServer::serveConnection(socket_t sock, ConnectionPlaces::Ticket ticket) {
    ConnectionStream stream(sock, limits_);
    for (;;) {
        places_.setAwaitingHead(ticket, true);
        auto head = stream.awaitHead(svr_sock_);
        places_.setAwaitingHead(ticket, false);
        switch (head) {
            case ConnectionStream::Head::ended: return;
            case ConnectionStream::Head::tooLarge:
                stream.sendAll(
                    rawPlainTextAnswer(431, "Request Header Fields Too Large", "request header too large\n"));
                return;
            case ConnectionStream::Head::ready: break;
        }
        if (trustCheck_ && trustCheck_(stream.head()) && !places_.trust(ticket)) {
            stream.refuseAsBusy();
            return;
        }
        if (auto answer = quickAnswerTo(stream.head())) {
            if (!stream.sendQuickAnswer(*answer) || answer->closesConnection) return;
            continue;
        }
        stream.passHeadToLibrary();
        closeRequested = false;
        bool clientCloses = false;
        answering = &stream;
        bool answered = process_request(stream, false, clientCloses, [&stream](httplib::Request& request) {
            if (stream.range()) request.headers.emplace("Range", *stream.range());
        });
        answering = nullptr;
        if (!answered || clientCloses || closeRequested) return;
    }
}

std::optional<QuickAnswer> GuardedServer::quickAnswerTo(std::string_view head) const {
    if (!quickRoute_) return std::nullopt;
    auto request = readQuickRequest(head);
    return request ? quickRoute_(*request) : std::nullopt;
}

}  // namespace mervo
