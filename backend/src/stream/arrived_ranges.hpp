#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace mervo {

// Which bytes of a stream have arrived: ranges that are merged as they
// touch, so a stream fetched by a few ranged requests is a few entries
// however long it is.
class ArrivedRanges {
public:
    void add(std::uint64_t start, std::uint64_t length);
    // How many bytes from the offset on have arrived without a gap; 0 when
    // the offset's byte has not.
    std::uint64_t contiguousFrom(std::uint64_t offset) const;
    // The first byte at or after the offset that has not arrived.
    std::uint64_t firstGapFrom(std::uint64_t offset) const;
    // Whether every byte of [0, size) has arrived.
    bool covers(std::uint64_t size) const { return contiguousFrom(0) >= size; }

private:
    std::map<std::uint64_t, std::uint64_t> ends_;  // start -> end (exclusive)
};

// Where the bytes of an answer to "Range: bytes=<offset>-" sit in the
// stream, and the stream's whole length when the answer tells it.
struct AnswerPlace {
    std::uint64_t firstByte = 0;
    std::optional<std::uint64_t> streamLength;
};

// A 206 is placed by its Content-Range ("bytes 100-199/1000"; a "*" length
// leaves it unknown), else at the asked offset; a 200 is the whole stream
// from byte 0, its Content-Length the stream's length.
AnswerPlace placeAnswer(int status, std::string_view contentRange, std::optional<std::uint64_t> contentLength,
                        std::uint64_t askedOffset);

}  // namespace mervo
