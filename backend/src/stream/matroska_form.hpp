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
// known at the first answer, and a slot is written as soon as its own
// fragment is in, whatever order fragments arrive in.
struct MatroskaLayout {
    std::string head;  // from the EBML header through the Cues
    std::vector<std::uint64_t> slotOffsets;
    std::vector<std::uint64_t> slotSizes;
    std::vector<std::int64_t> slotTimes;  // of each cluster, in milliseconds
    std::uint64_t length = 0;
};

inline constexpr std::string_view matroskaContentType = "audio/x-matroska";

MatroskaLayout layOutMatroska(const Mp4AudioTrack& track, const Mp4FragmentIndex& index);

// The slot's bytes: its cluster of the frames and padding to its size.
// Fails when the frames do not fit the slot, or lie too far from its time
// for a block's 16-bit time.
Result<std::string> matroskaSlot(const MatroskaLayout& layout, std::size_t slot, std::span<const Mp4Frame> frames,
                                 std::uint32_t timescale);

}  // namespace mervo
