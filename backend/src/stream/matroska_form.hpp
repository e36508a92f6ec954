#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "stream/mp4_boxes.hpp"

namespace mervo {

// The host's fragmented MP4 audio laid out again as Matroska, the same
// AAC frames unchanged, with the index of its clusters (Cues) at the
// front. An engine whose demuxer cannot seek in a fragmented MP4 while it
// streams seeks in this by the Cues with one byte-range request.
//
// The whole layout follows from the host's front alone (the track and its
// index of fragments), before any fragment has arrived: each fragment of
// the index gets a slot of a size fixed in advance, holding its cluster
// and padding (a Void element) up to the slot's end. The length is then
// known at the first answer, and a slot is written as its own fragment
// arrives, frame by frame, whatever order fragments arrive in.
struct MatroskaLayout {
    std::string head;  // from the EBML header through the Cues
    std::vector<std::uint64_t> slotOffsets;
    std::vector<std::uint64_t> slotSizes;
    std::vector<std::int64_t> slotTimes;  // of each cluster, in milliseconds
    std::uint64_t length = 0;
};

inline constexpr std::string_view matroskaContentType = "audio/x-matroska";

MatroskaLayout layOutMatroska(const Mp4AudioTrack& track, const Mp4FragmentIndex& index);

// Writes one slot as its frames become known: the cluster's header, a
// block header before each frame's own bytes (which the caller sends as
// they are), and the padding to the slot's end.
class MatroskaSlotWriter {
public:
    MatroskaSlotWriter(const MatroskaLayout& layout, std::size_t slot, std::uint32_t timescale);

    std::string begin();
    // The block header of a frame that follows it; fails when the frame
    // does not fit the slot, or lies too far from its time for a block's
    // 16-bit time.
    Result<std::string> block(const Mp4FrameSpan& frame);
    // The Void that fills the rest of the slot.
    std::string finish();

private:
    std::uint64_t size_;
    std::int64_t time_;
    std::uint32_t timescale_;
    std::uint64_t written_ = 0;
};

}  // namespace mervo
