/*
 * Builds the head and picks the slice for plain 200 and single-range 206 answers, working from the
 * same planContent decision that serveContent uses. Anything else is declined with nullopt.
 */
#include "server/quick_answer.hpp"

#include <fmt/format.h>

namespace mervo {

namespace {

Conditions conditionsOf(const QuickRequest& request) {
    return {"GET", std::string(request.ifMatch), std::string(request.ifUnmodifiedSince),
            std::string(request.ifNoneMatch), std::string(request.ifModifiedSince)};
}

// The library keeps its headers in a map ordered by name, any case alike.
std::string headOf(int status, const ByteRange& slice, const QuickContent& content,
                   std::optional<std::string_view> keepAlive) {
    auto head = fmt::memory_buffer();
    auto out = std::back_inserter(head);
    fmt::format_to(out, "HTTP/1.1 {}\r\nAccept-Ranges: bytes\r\n", status == 206 ? "206 Partial Content" : "200 OK");
    if (!keepAlive) fmt::format_to(out, "Connection: close\r\n");
    // Content-Length counts the slice, while Content-Range is given the full size: for 100 bytes
    // out of 1000, the first says 100 and the second is built with 1000.
    fmt::format_to(out, "Content-Length: {}\r\n", slice.length);
    if (status == 206) fmt::format_to(out, "Content-Range: {}\r\n", contentRange(slice, content.size));
    fmt::format_to(out, "Content-Type: {}\r\n", content.contentType);
    if (keepAlive) fmt::format_to(out, "Keep-Alive: {}\r\n", *keepAlive);
    if (content.modified) fmt::format_to(out, "Last-Modified: {}\r\n", formatHttpDate(*content.modified));
    fmt::format_to(out, "\r\n");
    return fmt::to_string(head);
}

}  // namespace

std::optional<QuickAnswer> quickAnswer(const QuickRequest& request, QuickContent content, std::string_view keepAlive) {
    if (content.size == 0) return std::nullopt;
    ContentPlan plan =
        planContent(conditionsOf(request), request.range, request.ifRange, content.size, content.modified);
    int status;
    ByteRange slice;
    if (plan.kind == ContentPlan::Kind::whole) {
        status = 200;
        slice = {0, content.size};
    } else if (plan.kind == ContentPlan::Kind::partial && plan.ranges.size() == 1) {
        status = 206;
        slice = plan.ranges[0];
    } else {
        // Left here are notModified, failed, unsatisfiable and partial plans with several ranges.
        return std::nullopt;
    }
    // One flag decides both the Connection line and closesConnection, so the connection loop ends
    // just when the head has told the client so. The head must be built before content is moved
    // into the answer.
    bool closes = request.closesConnection;
    std::string head = headOf(status, slice, content, closes ? std::nullopt : std::optional(keepAlive));
    return QuickAnswer{status, std::move(head), slice, std::move(content), closes};
}

}  // namespace mervo
