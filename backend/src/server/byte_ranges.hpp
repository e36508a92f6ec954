#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The arithmetic of RFC 9110 content serving, kept apart from the server so
// every rule is tested with a table: byte ranges, conditional requests, HTTP
// dates and the layout of a multipart/byteranges body.
namespace mervo {

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t length = 0;

    bool operator==(const ByteRange&) const = default;
};

struct RangeRequest {
    enum class Kind {
        whole,          // no usable Range: 200 with every byte
        partial,        // 206 with these ranges
        unsatisfiable,  // every range starts at or beyond the end: 416 with "bytes */<size>"
    };
    Kind kind = Kind::whole;
    std::vector<ByteRange> ranges;

    bool operator==(const RangeRequest&) const = default;
};

// Reads a Range header against content of the given size. A header in a
// unit other than bytes (in any letter case), or one that does not parse,
// is ignored: the whole content is served. Ends beyond the
// content are cut to it; ranges that start beyond it are dropped; a request
// whose ranges add up to more than the content is served whole (a client
// that asks so much gains nothing from parts); on empty content a range is
// ignored.
RangeRequest parseRanges(std::string_view header, std::uint64_t size);

// The conditional request headers that decide an answer.
struct Conditions {
    std::string method;
    std::string ifMatch;
    std::string ifUnmodifiedSince;
    std::string ifNoneMatch;
    std::string ifModifiedSince;
};

enum class Precondition { proceed, notModified, failed };

// Judges the conditions against the content's modification time (Unix
// seconds; none for content without one). The content has no entity tag,
// so only "*" matches one.
Precondition checkPreconditions(const Conditions& conditions, std::optional<std::int64_t> modified);

// Whether a Range header still applies under this If-Range value: only a
// date equal to the modification time keeps it.
bool rangeStillApplies(std::string_view ifRange, std::optional<std::int64_t> modified);

// What the answer to a request for content is, from its conditional and
// range headers: the preconditions first, then the Range, dropped when its
// If-Range no longer holds.
struct ContentPlan {
    enum class Kind { notModified, failed, unsatisfiable, whole, partial };
    Kind kind = Kind::whole;
    std::vector<ByteRange> ranges;  // for partial
};

ContentPlan planContent(const Conditions& conditions, std::string_view range, std::string_view ifRange,
                        std::uint64_t size, std::optional<std::int64_t> modified);

// HTTP dates: IMF-fixdate is written; IMF-fixdate, RFC 850 and asctime are read.
std::optional<std::int64_t> parseHttpDate(std::string_view text);
std::string formatHttpDate(std::int64_t unixSeconds);

// "bytes 0-99/1000"
std::string contentRange(const ByteRange& range, std::uint64_t size);

// One piece of an answer body: a text of our own or a slice of the content.
struct BodyPiece {
    std::string text;
    std::optional<ByteRange> slice;

    std::uint64_t length() const { return slice ? slice->length : text.size(); }
    bool operator==(const BodyPiece&) const = default;
};

// The pieces of a multipart/byteranges body: each range with its own
// Content-Range and Content-Type, between boundary lines.
std::vector<BodyPiece> multipartPieces(const std::vector<ByteRange>& ranges, std::string_view contentType,
                                       std::uint64_t size, std::string_view boundary);

}  // namespace mervo
