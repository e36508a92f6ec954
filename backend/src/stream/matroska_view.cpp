/*
 * Answers byte ranges of a Matroska form by translating them into reads of the host's fragmented
 * MP4. Opening walks the front's boxes, needs the moov before the sidx, and lays the form out from
 * both. A range is then served from the ready-made head and after it slot by slot, where block
 * headers and frame bytes pass in order through one SlotPart that cuts them to the wanted part. No
 * position is kept between calls, so each call counts through a slot from its start again.
 */
#include "stream/matroska_view.hpp"

#include <algorithm>

namespace mervo {

namespace {

// The boxes read whole are small (a track's description, an index of a
// few thousand fragments, a fragment's list of frames); one larger is not
// a stream this program knows.
constexpr std::uint64_t largestDescriptionBox = 16 << 20;

// Bytes [offset, offset + size) of the stream, once they have arrived.
Result<std::string> readArrived(streamEntry& entry, std::uint64_t offset, std::uint64_t size, std::stop_token cancel) {
    // The buffer is allocated whole before the first read, so callers bound size: 16 bytes for a
    // header, largestDescriptionBox for a box, 64 KiB for a piece of a frame.
    std::string bytes(size, '\0');
    for (std::uint64_t done = 0; done < size;) {
        auto got = entry.read(offset + done, std::span(bytes).subspan(done), cancel);
        if (!got) return std::unexpected(got.error());
        // A read of nothing counts as the end; without this the loop would never advance.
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
        // Sixteen bytes hold the longest header mp4BoxAt reads: size, type and a 64-bit size. Near
        // the end fewer are asked for, so a short tail gives no box instead of a failed read.
        auto header = readArrived(entry, at, std::min<std::uint64_t>(16, *length - at), cancel);
        if (!header) return std::unexpected(header.error());
        auto box = mp4BoxAt(*header, 0);
        if (!box) return std::unexpected(box.error());
        // Fragments before an index: there is none to lay the form out by.
        if (!*box || (*box)->type == "moof" || (*box)->type == "mdat") return std::nullopt;
        bool wanted = (*box)->type == "moov" || (*box)->type == "sidx";
        if (wanted && (*box)->size > largestDescriptionBox)
            return fail("the stream's " + (*box)->type + " box is too large");
        if (wanted) {
            auto bytes = readArrived(entry, at + (*box)->headerSize, (*box)->size - (*box)->headerSize, cancel);
            if (!bytes) return std::unexpected(bytes.error());
            if ((*box)->type == "sidx") {
                if (!track) return fail("the stream's index comes before its track");
                auto index = readMp4FragmentIndex(*bytes, at + (*box)->size);
                if (!index) return std::unexpected(index.error());
                // The index is never empty here, as readMp4FragmentIndex fails on one without
                // entries. Its entries follow one another without gaps, so checking the last one's
                // end covers them all.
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

// The range must lie within the form, as the slot loop ends only when offset reaches end. With a
// head of 500 bytes and slots of 1000 at 500 and 1500, bytes [400, 1700) go out as head [400,
// 500), slot 0 [0, 1000) and slot 1 [0, 200).
Status MatroskaView::write(streamEntry& entry, std::uint64_t offset, std::uint64_t length,
                           const std::function<bool(std::string_view)>& send, std::stop_token cancel) const {
    std::uint64_t end = offset + length;
    if (offset < layout_.head.size()) {
        std::uint64_t headEnd = std::min<std::uint64_t>(end, layout_.head.size());
        if (!send(std::string_view(layout_.head).substr(offset, headEnd - offset))) return fail("the client went away");
        offset = headEnd;
    }
    // Finds the first slot that starts after offset, so the one before it holds offset, also when
    // offset is exactly a slot's start. If the range ended in the head, offset equals end and the
    // loop does not run.
    auto first = std::upper_bound(layout_.slotOffsets.begin(), layout_.slotOffsets.end(), offset);
    for (auto i = static_cast<std::size_t>(first - layout_.slotOffsets.begin()) - 1; offset < end; ++i) {
        std::uint64_t slotStart = layout_.slotOffsets[i];
        std::uint64_t to = std::min(end - slotStart, layout_.slotSizes[i]);
        auto sent = sendSlot(entry, i, offset - slotStart, to, send, cancel);
        if (!sent) return sent;
        offset = slotStart + to;
    }
    return {};
}

namespace {

// Sends the part of a slot's bytes that falls in [from, to), the slot's
// bytes coming in order; bytes before it are counted, not read.
class SlotPart {
public:
    SlotPart(std::uint64_t from, std::uint64_t to, const std::function<bool(std::string_view)>& send)
        : from_(from), to_(to), send_(send) {}

    bool done() const { return at_ >= to_; }

    Status put(std::string_view bytes) {
        auto [skip, count] = overlap(bytes.size());
        // Advances even when nothing is sent, and only after overlap, which measures from the old
        // position.
        at_ += bytes.size();
        if (count > 0 && !send_(bytes.substr(skip, count))) return fail("the client went away");
        return {};
    }

    // The stream's bytes [offset, offset + size), read as they arrive.
    Status putArrived(streamEntry& entry, std::uint64_t offset, std::uint64_t size, std::stop_token cancel) {
        // The skipped bytes move the read position forward, so a frame before the wanted part
        // costs no read.
        auto [skip, count] = overlap(size);
        at_ += size;
        for (std::uint64_t done = 0; done < count;) {
            std::uint64_t piece = std::min<std::uint64_t>(count - done, 64 << 10);
            auto bytes = readArrived(entry, offset + skip + done, piece, cancel);
            if (!bytes) return std::unexpected(bytes.error());
            if (!send_(*bytes)) return fail("the client went away");
            done += piece;
        }
        return {};
    }

private:
    // Of `size` bytes starting at at_: how many to skip, how many to send.
    std::pair<std::uint64_t, std::uint64_t> overlap(std::uint64_t size) const {
        // With from_ 100, to_ 250 and at_ 80, 50 bytes give begin 100 and end 130: skip 20, send
        // 30. Bytes wholly outside the part clamp to an empty stretch.
        std::uint64_t begin = std::clamp(from_, at_, at_ + size);
        std::uint64_t end = std::clamp(to_, at_, at_ + size);
        return {begin - at_, end > begin ? end - begin : 0};
    }

    std::uint64_t from_;
    std::uint64_t to_;
    const std::function<bool(std::string_view)>& send_;
    std::uint64_t at_ = 0;
};

}  // namespace

Status MatroskaView::sendSlot(streamEntry& entry, std::size_t slot, std::uint64_t from, std::uint64_t to,
                              const std::function<bool(std::string_view)>& send, std::stop_token cancel) const {
    SlotPart part(from, to, send);
    MatroskaSlotWriter writer(layout_, slot, track_.timescale);
    if (auto sent = part.put(writer.begin()); !sent) return sent;
    const Mp4Subsegment& subsegment = index_.subsegments[slot];
    std::uint64_t end = subsegment.offset + subsegment.size;
    // Box by box: a moof tells where its frames lie; its mdat holds them.
    for (std::uint64_t at = subsegment.offset; at < end && !part.done();) {
        auto header = readArrived(entry, at, std::min<std::uint64_t>(16, end - at), cancel);
        if (!header) return std::unexpected(header.error());
        auto box = mp4BoxAt(*header, 0);
        if (!box) return std::unexpected(box.error());
        if (!*box || (*box)->end() > end - at) return fail("a fragment runs past its indexed size");
        if ((*box)->type == "moof") {
            if ((*box)->size > largestDescriptionBox) return fail("a fragment's moof box is too large");
            // Read from the header on, as readMp4Fragment expects, while the readers used in open
            // take only what follows the header.
            auto moof = readArrived(entry, at, (*box)->size, cancel);
            if (!moof) return std::unexpected(moof.error());
            auto frames = readMp4Fragment(*moof, at, track_);
            if (!frames) return std::unexpected(frames.error());
            for (const Mp4FrameSpan& frame : *frames) {
                // The offset is compared with end first, so the subtraction after it cannot wrap
                // below zero.
                if (frame.offset < at || frame.offset > end || frame.size > end - frame.offset) {
                    return fail("a fragment's frames lie outside it");
                }
                auto blockHeader = writer.block(frame);
                if (!blockHeader) return std::unexpected(blockHeader.error());
                if (auto sent = part.put(*blockHeader); !sent) return sent;
                if (auto sent = part.putArrived(entry, frame.offset, frame.size, cancel); !sent) return sent;
                if (part.done()) return {};
            }
        }
        // An mdat is only stepped over: its frames were already sent through the positions its
        // moof gave.
        at += (*box)->size;
    }
    return part.put(writer.finish());
}

}  // namespace mervo
