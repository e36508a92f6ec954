#include "stream/fetch.hpp"

#include <fmt/format.h>

#include "core/text.hpp"
#include "stream/arrived_ranges.hpp"

namespace mervo {

namespace {

bool isRangeHeader(const std::string& name) { return toLowerUnicode(name) == "range"; }

HttpGet rangedRequest(const streamSrc& source, std::uint64_t offset) {
    HttpGet request{.url = source.url};
    for (const auto& [name, value] : source.headers) {
        // Our own range below decides what is fetched.
        if (!isRangeHeader(name)) request.headers.emplace_back(name, value);
    }
    request.headers.emplace_back("Range", fmt::format("bytes={}-", offset));
    return request;
}

}  // namespace

Status fetchStreamFrom(const HttpClient& client, const streamSrc& source, std::uint64_t offset,
                       const StreamSink& sink) {
    std::optional<AnswerPlace> place;
    std::uint64_t position = 0;
    auto head = client.exchange(
        rangedRequest(source, offset), [&](const HttpClient::Head& answer, std::string_view piece) -> Result<bool> {
            // A refusal's body is not worth reading: the status says it all.
            if (answer.status < 200 || answer.status >= 300) return false;
            if (!place) {
                place = placeAnswer(answer.status, answer.contentRange, answer.contentLength, offset);
                position = place->firstByte;
            }
            std::uint64_t start = position;
            position += piece.size();
            // A host that sent the stream from its start: the part before the
            // offset is not what was asked for.
            if (position <= offset) return true;
            if (start < offset) piece.remove_prefix(offset - start), start = offset;
            return sink({.offset = start, .bytes = piece, .streamLength = place->streamLength});
        });
    if (!head) return std::unexpected(head.error());
    if (head->status >= 300) {
        HttpResponse refusal{.status = head->status, .reason = head->reason};
        return fail(fmt::format("YouTube returned {}", refusal.statusLine()));
    }
    return {};
}

}  // namespace mervo
