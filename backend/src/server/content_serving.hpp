#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// A route that serves content refuses in plain text.
#include "server/plain_text.hpp"

namespace httplib {
struct Request;
struct Response;
class DataSink;
}  // namespace httplib

namespace mervo {

// Content served with RFC 9110 byte ranges and conditional requests.
struct ServedContent {
    std::string contentType;
    std::uint64_t size = 0;
    // Writes bytes [offset, offset + length) to the sink; false when the
    // client went away or the bytes could not be read.
    std::function<bool(std::uint64_t offset, std::uint64_t length, httplib::DataSink& sink)> write;
    // Unix seconds; sent as Last-Modified and judged by the conditional
    // headers. Content without one has no validators at all.
    std::optional<std::int64_t> modified;
};

// Writes the whole answer: 200, 206 (single or multipart/byteranges), 304,
// 412 or 416, with Accept-Ranges and Content-Length on every one; HEAD gets
// the headers alone. The body goes out through the writer, slice by slice,
// so nothing of the content is copied into the answer.
void serveContent(const httplib::Request& request, httplib::Response& response, ServedContent content);

}  // namespace mervo
