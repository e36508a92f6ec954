#pragma once

#include <optional>
#include <string_view>

// A request plain enough to be answered on the connection's own thread,
// without the HTTP library: a GET of HTTP/1.1 with no body, whose head is
// read here field by field. A seeking player sends such requests one range
// after another, and the library's parsing, routing and header maps cost
// more than the answer itself.
namespace mervo {

// The fields of a plain request that decide its answer; each is the first
// line of its name, trimmed, "" when absent. Views into the head.
struct QuickRequest {
    std::string_view target;
    std::string_view host;
    std::string_view cookie;
    std::string_view range;
    std::string_view ifRange;
    std::string_view ifMatch;
    std::string_view ifNoneMatch;
    std::string_view ifModifiedSince;
    std::string_view ifUnmodifiedSince;
    // "Connection: close": the connection ends after the answer.
    bool closesConnection = false;
};

// Reads a whole head (through its blank line). nullopt when it is not plain,
// so that the library answers it as it answers every other request: another
// method or version; a body, an Expect, a Connection other than "close"
// (as the library reads it, in lower case) or keep-alive; a line the library would read differently from us (no "\r\n"
// ending, no colon, a space in a name, a "%" in a field we read, which the
// library would decode).
std::optional<QuickRequest> readQuickRequest(std::string_view head);

}  // namespace mervo
