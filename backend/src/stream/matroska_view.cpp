#include "stream/matroska_view.hpp"

#include <algorithm>

namespace mervo {

namespace {

// The front's boxes are small (a track's description, an index of a few
// thousand fragments); one larger is not a stream this program knows.
constexpr std::uint64_t largestFrontBox = 16 << 20;

// Bytes [offset, offset + size) of the stream, once they have arrived.
Result<std::string> readArrived(streamEntry& entry, std::uint64_t offset, std::uint64_t size, std::stop_token cancel) {
    std::string bytes(size, '\0');
    for (std::uint64_t done = 0; done < size;) {
        auto got = entry.read(offset + done, std::span(bytes).subspan(done), cancel);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return fail("the stream ended early");
        done += *got;
    }
    return bytes;
}

}  // namespace

Result<std::optional<MatroskaView>> MatroskaView::open(streamEntry& entry, std::stop_token cancel) {
    auto length = entry.waitForLength(cancel);
    if (!length) return std::unexpected(length.error());
    std::optional<Mp4AudioTrack> track;
    for (std::uint64_t at = 0; at < *length;) {
        auto header = readArrived(entry, at, std::min<std::uint64_t>(16, *length - at), cancel);
        if (!header) return std::unexpected(header.error());
        auto box = mp4BoxAt(*header, 0);
        if (!box) return std::unexpected(box.error());
        // Fragments before an index: there is none to lay the form out by.
        if (!*box || (*box)->type == "moof" || (*box)->type == "mdat") return std::nullopt;
        bool wanted = (*box)->type == "moov" || (*box)->type == "sidx";
        if (wanted && (*box)->size > largestFrontBox) return fail("the stream's " + (*box)->type + " box is too large");
        if (wanted) {
            auto bytes = readArrived(entry, at + (*box)->headerSize, (*box)->size - (*box)->headerSize, cancel);
            if (!bytes) return std::unexpected(bytes.error());
            if ((*box)->type == "sidx") {
                if (!track) return fail("the stream's index comes before its track");
                auto index = readMp4FragmentIndex(*bytes, at + (*box)->size);
                if (!index) return std::unexpected(index.error());
                const Mp4Subsegment& last = index->subsegments.back();
                if (last.offset + last.size > *length) return fail("the stream's index runs past its end");
                return MatroskaView(std::move(*track), *index);
            }
            auto read = readMp4Track(*bytes);
            if (!read) return std::unexpected(read.error());
            track = std::move(*read);
        }
        at += (*box)->size;
    }
    return std::nullopt;
}

Status MatroskaView::write(streamEntry& entry, std::uint64_t offset, std::uint64_t length,
                           const std::function<bool(std::string_view)>& send, std::stop_token cancel) const {
    std::uint64_t end = offset + length;
    if (offset < layout_.head.size()) {
        std::uint64_t headEnd = std::min<std::uint64_t>(end, layout_.head.size());
        if (!send(std::string_view(layout_.head).substr(offset, headEnd - offset))) return fail("the client went away");
        offset = headEnd;
    }
    auto first = std::upper_bound(layout_.slotOffsets.begin(), layout_.slotOffsets.end(), offset);
    for (auto i = static_cast<std::size_t>(first - layout_.slotOffsets.begin()) - 1; offset < end; ++i) {
        auto bytes = slot(entry, i, cancel);
        if (!bytes) return std::unexpected(bytes.error());
        std::uint64_t from = offset - layout_.slotOffsets[i];
        std::uint64_t count = std::min<std::uint64_t>(end - offset, bytes->size() - from);
        if (!send(std::string_view(*bytes).substr(from, count))) return fail("the client went away");
        offset += count;
    }
    return {};
}

Result<std::string> MatroskaView::slot(streamEntry& entry, std::size_t index, std::stop_token cancel) const {
    const Mp4Subsegment& subsegment = index_.subsegments[index];
    auto fragments = readArrived(entry, subsegment.offset, subsegment.size, cancel);
    if (!fragments) return std::unexpected(fragments.error());
    auto frames = readMp4Frames(*fragments, track_);
    if (!frames) return std::unexpected(frames.error());
    return matroskaSlot(layout_, index, *frames, track_.timescale);
}

}  // namespace mervo
