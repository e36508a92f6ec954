/*
 * Keeps a stream's arrived bytes as disjoint ranges and works out where an HTTP answer's bytes
 * belong in it. The lookups rely on add() leaving no two ranges touching, so one map entry tells
 * how far the bytes run on.
 */
#include "stream/arrived_ranges.hpp"

#include <charconv>

#include "core/text.hpp"

namespace mervo {

void ArrivedRanges::add(std::uint64_t start, std::uint64_t length) {
    if (length == 0) return;
    std::uint64_t end = start + length;
    // The first range that could touch the new one: the last starting at
    // or before it, when it reaches it.
    auto at = ends_.upper_bound(start);
    // With [0,100) and [200,300) held, adding 100 bytes at 100 steps back to the first range, and
    // the loop merges everything into [0,300).
    if (at != ends_.begin() && std::prev(at)->second >= start) --at;
    while (at != ends_.end() && at->first <= end) {
        start = std::min(start, at->first);
        end = std::max(end, at->second);
        at = ends_.erase(at);
    }
    ends_.emplace(start, end);
}

std::uint64_t ArrivedRanges::contiguousFrom(std::uint64_t offset) const {
    auto at = ends_.upper_bound(offset);
    if (at == ends_.begin()) return 0;
    --at;
    // Ends are exclusive: for [0,100), offset 40 gives 60 and offset 100 gives 0.
    return at->second > offset ? at->second - offset : 0;
}

std::uint64_t ArrivedRanges::firstGapFrom(std::uint64_t offset) const { return offset + contiguousFrom(offset); }

namespace {

std::optional<std::uint64_t> number(std::string_view digits) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops quietly at the first non-digit, so the end check is what rejects "12x".
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

AnswerPlace placeAnswer(int status, std::string_view contentRange, std::optional<std::uint64_t> contentLength,
                        std::uint64_t askedOffset) {
    if (status != 206) return {.firstByte = 0, .streamLength = contentLength};
    // A 206's Content-Length counts only the bytes sent: 900 bytes asked from 100 make a stream of
    // 1000.
    AnswerPlace place{.firstByte = askedOffset,
                      .streamLength = contentLength ? std::optional(askedOffset + *contentLength) : std::nullopt};
    std::string_view range = trimSpace(contentRange);
    if (!startsWith(range, "bytes ")) return place;
    range = trimSpace(range.substr(6));
    size_t dash = range.find('-');
    size_t slash = range.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return place;
    auto first = number(range.substr(0, dash));
    if (!first) return place;
    return {.firstByte = *first, .streamLength = number(range.substr(slash + 1))};
}

}  // namespace mervo
