#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace mervo {

// One readable line, optionally wrapping the lower-level error it came from.
// The message already contains the cause's text; the cause is kept so callers
// can still ask what went wrong underneath.
class Error {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    Error(std::string message, Error cause)
        : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }

private:
    std::string message_;
    std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }

// A failure in words of its own that keeps the lower error it came from.
inline std::unexpected<Error> failBecause(std::string message, Error cause) {
    return std::unexpected<Error>(Error(std::move(message), std::move(cause)));
}

// "context: cause" with the cause kept, like wrapping an error with %w.
inline std::unexpected<Error> wrap(std::string context, Error cause) {
    std::string message = std::move(context) + ": " + cause.message();
    return std::unexpected<Error>(Error(std::move(message), std::move(cause)));
}

}  // namespace mervo
