// The HTTP client on WinHTTP (Windows). Certificates are checked against the
// system's store; there is no extra file of authorities.
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "net/http_client.hpp"
#include "net/web_address.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace mervo {

namespace {

using Clock = std::chrono::steady_clock;

// A WinHTTP handle, closed when it goes out of scope.
class Handle {
public:
    // Null stands for no handle, so a failed WinHTTP call can be wrapped at once and tested
    // afterwards.
    explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
    ~Handle() {
        if (handle_) WinHttpCloseHandle(handle_);
    }
    // Leaves the other side null, so that only one of the two closes the handle.
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        // The handle held before moves to the other object and is closed with it; for a temporary
        // on the right, that is at the end of the statement.
        std::swap(handle_, other.handle_);
        return *this;
    }

    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_;
};

// Readable texts for what goes wrong on the way; WinHTTP's own message
// table is not present on every system.
std::string winHttpMessage(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT: return "timed out";
        case ERROR_WINHTTP_CANNOT_CONNECT: return "couldn't connect to the server";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server's name could not be resolved";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was reset";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's answer could not be read";
        case ERROR_WINHTTP_SECURE_INVALID_CA: return "certificate signed by an unknown authority";
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "certificate has expired or is not yet valid";
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "certificate is not valid for this host";
        case ERROR_WINHTTP_SECURE_FAILURE: return "the secure connection failed (certificate not trusted?)";
        default: break;
    }
    // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the
    // cast of a pointer to this pointer. LocalFree must release it once the text is copied.
    wchar_t* text = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                       GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // No text was found in the module's table. Codes from WinHTTP's own range are given by number,
    // others go to the system's messages.
    if (length == 0)
        return code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST ? fmt::format("WinHTTP error {}", code)
                                                                        : systemMessage(code);
    std::string message = toUtf8({text, length});
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

// One exchange: the address it started from, its deadline and what it has
// learnt about the final answer.
class Exchange {
public:
    // Keeps references to the options and the request, so both must outlive the object. Under a
    // stall limit the deadline is the farthest point in time, which leaves the total time
    // unbounded.
    Exchange(const HttpClientOptions& options, const HttpGet& request)
        : options_(options),
          request_(request),
          deadline_(options.stallLimit ? Clock::time_point::max() : Clock::now() + options.timeLimit) {}

    Result<HttpClient::Head> run(const HttpClient::BodyReader& reader);

private:
    std::unexpected<Error> failure(std::string_view reason) const {
        return fail(fmt::format("Get \"{}\": {}", request_.url, reason));
    }
    // Takes the error code as an argument, so that it is read right after the failed call, before
    // another call can change it. Once the deadline has passed, any failure is reported as a
    // timeout, whatever code the cut-short step gave.
    std::unexpected<Error> systemFailure(DWORD code) const {
        if (code == ERROR_WINHTTP_TIMEOUT || Clock::now() >= deadline_) return timedOut();
        return failure(winHttpMessage(code));
    }
    std::unexpected<Error> timedOut() const {
        if (options_.stallLimit) return stalled(request_.url, *options_.stallLimit);
        return failure(fmt::format("timed out: the exchange took longer than {}ms", options_.timeLimit.count()));
    }

    // Bounds the next blocking step by the time that is left; false when none is.
    bool limitNextStep(HINTERNET request) const {
        // Under a stall limit each step may wait that long, however long
        // the exchange has run.
        auto left = options_.stallLimit
                        ? options_.stallLimit->count()
                        : std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        // Rounding up matters: with 0.4 ms left the step gets 1 ms, not 0, which WinHTTP would
        // take as no limit at all. Zero or less therefore means that the deadline has been
        // reached.
        if (left <= 0) return false;
        // The timeouts are passed as int, so a longer wait is capped at the largest positive
        // 32-bit value.
        DWORD step = static_cast<DWORD>(std::min<long long>(left, 0x7fffffff));
        // The four values bound resolving the name, connecting, sending and receiving, in this
        // order.
        WinHttpSetTimeouts(request, static_cast<int>(step), static_cast<int>(step), static_cast<int>(step),
                           static_cast<int>(step));
        // Waiting for the answer's head has a limit of its own (90 s unless set).
        WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &step, sizeof step);
        return true;
    }

    Result<Handle> open(HINTERNET session, const WebAddress& address, Handle& connection) const;
    Result<HttpClient::Head> readHead(HINTERNET request) const;
    std::optional<std::wstring> header(HINTERNET request, DWORD which) const;

    const HttpClientOptions& options_;
    const HttpGet& request_;
    Clock::time_point deadline_;
};

// Asks twice: first without a buffer to learn the size, then for the text. A first call that fails
// with another error, as for a header the answer lacks, gives nullopt.
std::optional<std::wstring> Exchange::header(HINTERNET request, DWORD which) const {
    DWORD size = 0;
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    // Sizes are in bytes, and the first one includes the terminating null. For "1234" it is 10,
    // which makes room for 5 characters; the second call reports 8, and the value is cut to 4.
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    value.resize(size / sizeof(wchar_t));
    return value;
}

// Sends the request for one hop and returns once the answer's head has come. The connection goes
// out through the parameter because it has to stay open as long as the request made from it is in
// use.
Result<Handle> Exchange::open(HINTERNET session, const WebAddress& address, Handle& connection) const {
    bool secure = address.scheme == "https";
    // Port 0 means that the address names none, so the scheme's usual port is used: 443 for https,
    // 80 for http.
    auto port = static_cast<INTERNET_PORT>(address.port != 0 ? address.port : secure ? 443 : 80);
    connection = Handle(WinHttpConnect(session, toWide(address.host).c_str(), port, 0));
    if (!connection) return systemFailure(GetLastError());
    Handle request(WinHttpOpenRequest(connection.get(), L"GET", toWide(address.target()).c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return systemFailure(GetLastError());
    // Redirects are followed here, so each hop is checked and counted; no
    // cookies are kept between exchanges or hops.
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    // These options must be set before the request is sent. With automatic redirects on, WinHTTP
    // would follow a hop itself, past the checks in run.
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    for (const auto& [name, value] : request_.headers) {
        std::wstring line = toWide(name + ": " + value);
        // ADD together with REPLACE overwrites a header of the same name and adds it when there is
        // none.
        WinHttpAddRequestHeaders(request.get(), line.c_str(), static_cast<DWORD>(line.size()),
                                 WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
    }
    if (!limitNextStep(request.get())) return timedOut();
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        return systemFailure(GetLastError());
    }
    // Set again because sending has used up part of the time: of 60 s with 12 s spent, the wait
    // for the answer gets 48 s.
    if (!limitNextStep(request.get())) return timedOut();
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return systemFailure(GetLastError());
    return request;
}

Result<HttpClient::Head> Exchange::readHead(HINTERNET request) const {
    DWORD status = 0;
    DWORD size = sizeof status;
    // The number flag makes WinHTTP store the status as a DWORD rather than as text. A missing
    // status is an error, while the headers below are optional and leave their defaults.
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return systemFailure(GetLastError());
    }
    HttpClient::Head head{.status = static_cast<int>(status)};
    if (auto reason = header(request, WINHTTP_QUERY_STATUS_TEXT)) head.reason = toUtf8(*reason);
    if (auto range = header(request, WINHTTP_QUERY_CONTENT_RANGE)) head.contentRange = toUtf8(*range);
    if (auto length = header(request, WINHTTP_QUERY_CONTENT_LENGTH)) {
        std::string digits = toUtf8(*length);
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The length counts only if the whole field is a number that fits; "12a" or an overflowing
        // value leaves contentLength empty, as if none had been announced.
        if (error == std::errc() && end == digits.data() + digits.size()) head.contentLength = value;
    }
    return head;
}

// Leaves out 304, which is a final answer and names no new address to go to.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Goes round once per hop under a single session. Each round checks the address, opens the request
// and reads the head; a redirect starts the next round, and any other answer has its body passed
// to the reader and ends the loop.
Result<HttpClient::Head> Exchange::run(const HttpClient::BodyReader& reader) {
    std::wstring agent = toWide(options_.userAgent);
    Handle session(WinHttpOpen(agent.empty() ? nullptr : agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return systemFailure(GetLastError());
    std::string address = request_.url;
    for (int redirects = 0;; ++redirects) {
        // Done on every round, not just the first, so an https address that redirects to plain
        // http is refused under httpsOnly.
        auto parsed = parseWebAddress(address);
        if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
            return failure(fmt::format("unsupported address \"{}\"", address));
        }
        if (options_.httpsOnly && parsed->scheme != "https") {
            return failure(fmt::format("refusing plain http: \"{}\"", address));
        }
        // Declared before the request, so it is destroyed after it. Both are closed at the end of
        // each round, before the next hop opens its own.
        Handle connection;
        auto request = open(session.get(), *parsed, connection);
        if (!request) return std::unexpected(request.error());
        auto head = readHead(request->get());
        if (!head) return head;
        auto location = header(request->get(), WINHTTP_QUERY_LOCATION);
        // A redirect status without a Location header is treated as the final answer, and its body
        // is read.
        if (isRedirect(head->status) && location) {
            // The counter holds the redirects already followed: with a maximum of 10, ten are
            // followed and the eleventh fails.
            if (redirects == options_.maxRedirects) {
                return failure(fmt::format("stopped after {} redirects", options_.maxRedirects));
            }
            // A relative Location is resolved against the address of the current hop, not the one
            // the exchange started from.
            auto next = resolveReference(address, toUtf8(*location));
            if (!next) return failure(fmt::format("unusable redirect to \"{}\"", toUtf8(*location)));
            address = *next;
            continue;
        }
        char chunk[64 * 1024];
        while (true) {
            // Renewed before each piece. Under a total limit the steps share the time that is
            // left, so a trickling body still ends at the deadline; under a stall limit each wait
            // starts afresh.
            if (!limitNextStep(request->get())) return timedOut();
            // Waits for some of the body, then reads what has come, so a
            // slow body is read as it trickles in, not a full buffer at a time.
            DWORD ready = 0;
            if (!WinHttpQueryDataAvailable(request->get(), &ready)) return systemFailure(GetLastError());
            // Zero bytes available marks the end of the body.
            if (ready == 0) break;
            DWORD got = 0;
            // More may be ready than the buffer holds; the rest stays with WinHTTP for the next
            // round.
            if (!WinHttpReadData(request->get(), chunk, std::min<DWORD>(ready, sizeof chunk), &got)) {
                return systemFailure(GetLastError());
            }
            if (got == 0) break;
            auto goOn = reader(*head, std::string_view(chunk, got));
            if (!goOn) return std::unexpected(goOn.error());
            // The reader has enough: the head is returned as a success, and the unread rest is
            // dropped when the handles close.
            if (!*goOn) break;
        }
        return head;
    }
}

}  // namespace

Result<HttpClient::Head> HttpClient::exchange(const HttpGet& request, const BodyReader& reader) const {
    // The temporary lives until run has returned, so its references to the options and the request
    // stay valid throughout. Each call opens its own session, so calls share no connection state.
    return Exchange(options_, request).run(reader);
}

}  // namespace mervo
