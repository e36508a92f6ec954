#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace mervo {

// Reading the host's fragmented MP4 audio: the boxes at its front that
// describe the track and index its fragments, and the frames of a
// fragment. Pure: everything works on bytes already read.

struct Mp4Box {
    std::string type;
    std::uint64_t offset = 0;  // of the box's first byte
    std::uint64_t size = 0;    // the whole box, header included
    std::uint64_t headerSize = 0;
    std::uint64_t end() const { return offset + size; }
};

// The box whose header starts at the offset; nullopt while its header
// has not wholly arrived. A size that runs to the end of the file is not
// one a stream's front uses: an error, as is a size below the header's.
Result<std::optional<Mp4Box>> mp4BoxAt(std::string_view bytes, std::uint64_t offset);

// What the track's description says: enough to decode its frames.
struct Mp4AudioTrack {
    std::uint32_t timescale = 0;  // of the frames' times
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::string decoderSetup;  // the AAC AudioSpecificConfig
    std::uint32_t defaultFrameDuration = 0;
    std::uint32_t defaultFrameSize = 0;
};

// Reads the moov box (given whole) of a stream with one AAC track.
Result<Mp4AudioTrack> readMp4Track(std::string_view moov);

// One entry of the fragments' index: a stretch of the stream that starts
// with a fragment, and the time it covers.
struct Mp4Subsegment {
    std::uint64_t offset = 0;  // in the stream
    std::uint64_t size = 0;
    std::uint64_t start = 0;  // in the index's timescale
    std::uint64_t duration = 0;
};

struct Mp4FragmentIndex {
    std::uint32_t timescale = 0;
    std::vector<Mp4Subsegment> subsegments;
};

// Reads a sidx box (given whole) that ends at sidxEnd in the stream.
Result<Mp4FragmentIndex> readMp4FragmentIndex(std::string_view sidx, std::uint64_t sidxEnd);

// Where one frame lies in the stream, and its time.
struct Mp4FrameSpan {
    std::uint64_t time = 0;  // in the track's timescale
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The frames a moof box (given whole, from its header on) describes; it
// starts at moofOffset in the stream. Their bytes lie in the mdat after it.
Result<std::vector<Mp4FrameSpan>> readMp4Fragment(std::string_view moof, std::uint64_t moofOffset,
                                                  const Mp4AudioTrack& track);

}  // namespace mervo
