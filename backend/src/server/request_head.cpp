/*
 * Works on the raw text of a request head, line by line, before anything parses it. headLength
 * finds where the head ends in the received bytes; headerValue and prepareHead then expect that
 * whole head. Each walks the lines with forEachLine and treats the first one apart, since a
 * request line may hold a colon and must not be taken for a header.
 */
#include "server/request_head.hpp"

#include "core/text.hpp"
#include "server/request_checks.hpp"

namespace mervo {

namespace {

// Calls visit with each line, its "\n" included; a last line without one
// is not passed.
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        // The visitor gets the line and its offset in the text, and ends the walk by returning
        // false.
        if (!visit(text.substr(start, end + 1 - start), start)) return;
        start = end + 1;
    }
}

// The name must reach right up to the colon: "Range : x" is no Range header here.
bool isHeader(std::string_view line, std::string_view name) {
    size_t colon = line.find(':');
    return colon != std::string_view::npos && equalsIgnoringAsciiCase(line.substr(0, colon), name);
}

}  // namespace

std::optional<std::size_t> headLength(std::string_view received) {
    std::optional<std::size_t> length;
    bool requestLine = true;
    forEachLine(received, [&](std::string_view line, size_t start) {
        // A blank line in first place counts as the request line and ends nothing. For "GET /
        // HTTP/1.1\r\nHost: a\r\n\r\n" the blank line starts at 25, so the length is 27.
        if (!requestLine && line == "\r\n") {
            length = start + line.size();
            return false;
        }
        requestLine = false;
        return true;
    });
    return length;
}

std::string_view headerValue(std::string_view head, std::string_view name) {
    std::string_view value;
    bool requestLine = true;
    forEachLine(head, [&](std::string_view line, size_t) {
        if (!requestLine && isHeader(line, name)) {
            value = trimSpace(line.substr(line.find(':') + 1));
            return false;
        }
        requestLine = false;
        return true;
    });
    return value;
}

PreparedHead prepareHead(std::string_view head) {
    PreparedHead result;
    bool requestLine = true;
    bool bodyDeclared = false;
    forEachLine(head, [&](std::string_view line, size_t) {
        if (line == "\r\n" && !requestLine) {
            // The blank line is the last chance to add a header; the append below then puts the
            // blank line itself after it.
            if (!bodyDeclared) result.head += "Content-Length: 0\r\n";
        } else if (!requestLine && isHeader(line, "Range")) {
            // Later Range lines are dropped too, but only the first sets the value.
            if (!result.range) result.range = std::string(trimSpace(line.substr(line.find(':') + 1)));
            return true;
        } else if (!requestLine && isHeader(line, "Accept-Encoding")) {
            return true;
        }
        bodyDeclared =
            bodyDeclared || (!requestLine && (isHeader(line, "Content-Length") || isHeader(line, "Transfer-Encoding")));
        result.head += line;
        requestLine = false;
        return true;
    });
    return result;
}

}  // namespace mervo
