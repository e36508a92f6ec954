#include "stream/matroska_form.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace mervo {

namespace {

// Element IDs, with their length marker bits, as written.
enum : std::uint32_t {
    ebmlHeaderID = 0x1A45DFA3,
    segmentID = 0x18538067,
    seekHeadID = 0x114D9B74,
    seekID = 0x4DBB,
    seekElementID = 0x53AB,
    seekPositionID = 0x53AC,
    infoID = 0x1549A966,
    timestampScaleID = 0x2AD7B1,
    durationID = 0x4489,
    appID = 0x4D80,
    tracksID = 0x1654AE6B,
    trackEntryID = 0xAE,
    trackNumberID = 0xD7,
    trackUIDID = 0x73C5,
    trackTypeID = 0x83,
    lacingID = 0x9C,
    codecID = 0x86,
    codecPrivateID = 0x63A2,
    audioID = 0xE1,
    samplingFrequencyID = 0xB5,
    channelsID = 0x9F,
    cuesID = 0x1C53BB6B,
    cuePointID = 0xBB,
    cueTimeID = 0xB3,
    cueTrackPositionsID = 0xB7,
    cueTrackID = 0xF7,
    cueClusterPositionID = 0xF1,
    clusterID = 0x1F43B675,
    timestampID = 0xE7,
    simpleBlockID = 0xA3,
    voidID = 0xEC,
};

// The frame's block: its header (ID, four-byte size, track, time, flags)
// costs this much beyond the frame; a frame costs the host at least nothing.
constexpr std::uint64_t blockOverhead = 1 + 4 + 1 + 2 + 1;
// A cluster's ID, eight-byte size and eight-byte time, and the least Void.
constexpr std::uint64_t slotOverhead = 4 + 8 + (1 + 1 + 8) + (1 + 8) + 32;
// AAC's shortest frame, in samples.
constexpr std::uint64_t shortestFrame = 960;

void appendNumber(std::string& out, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void appendID(std::string& out, std::uint32_t id) { appendNumber(out, id, (std::bit_width(id) + 7) / 8); }

// An EBML size in exactly `width` bytes.
void appendSize(std::string& out, std::uint64_t size, int width) {
    appendNumber(out, size | (std::uint64_t{1} << (7 * width)), width);
}

int sizeWidth(std::uint64_t size) {
    int width = 1;
    while (width < 8 && size >= (std::uint64_t{1} << (7 * width)) - 1) ++width;
    return width;
}

std::string element(std::uint32_t id, std::string_view payload) {
    std::string out;
    appendID(out, id);
    appendSize(out, payload.size(), sizeWidth(payload.size()));
    out += payload;
    return out;
}

// An unsigned integer, in `width` bytes when given (so that the element's
// size does not hang on its value), else in as few as it needs.
std::string unsignedElement(std::uint32_t id, std::uint64_t value, int width = 0) {
    if (width == 0) width = std::max(1, static_cast<int>(std::bit_width(value) + 7) / 8);
    std::string payload;
    appendNumber(payload, value, width);
    return element(id, payload);
}

std::string floatElement(std::uint32_t id, double value) {
    std::string payload;
    appendNumber(payload, std::bit_cast<std::uint64_t>(value), 8);
    return element(id, payload);
}

std::int64_t milliseconds(std::uint64_t time, std::uint32_t timescale) {
    return static_cast<std::int64_t>(time / timescale * 1000 + (time % timescale * 1000 + timescale / 2) / timescale);
}

std::string ebmlHeader() {
    return element(ebmlHeaderID, unsignedElement(0x4286, 1) + unsignedElement(0x42F7, 1) + unsignedElement(0x42F2, 4) +
                                     unsignedElement(0x42F3, 8) + element(0x4282, "matroska") +
                                     unsignedElement(0x4287, 4) + unsignedElement(0x4285, 2));
}

std::string info(double durationMs) {
    return element(infoID, unsignedElement(timestampScaleID, 1'000'000) + floatElement(durationID, durationMs) +
                               element(appID, "Mervo") + element(0x5741, "Mervo"));
}

std::string tracks(const Mp4AudioTrack& track) {
    std::string audio = floatElement(samplingFrequencyID, track.sampleRate) +
                        unsignedElement(channelsID, std::max<std::uint16_t>(track.channels, 1));
    return element(tracksID,
                   element(trackEntryID, unsignedElement(trackNumberID, 1) + unsignedElement(trackUIDID, 1) +
                                             unsignedElement(trackTypeID, 2) + unsignedElement(lacingID, 0) +
                                             element(codecID, "A_AAC") + element(codecPrivateID, track.decoderSetup) +
                                             element(audioID, audio)));
}

// Positions are written in eight bytes, so the Cues' size is known before
// the positions are; the times are known already.
std::string cues(const std::vector<std::int64_t>& times, const std::vector<std::uint64_t>& positions) {
    std::string points;
    for (std::size_t i = 0; i < times.size(); ++i) {
        points += element(cuePointID,
                          unsignedElement(cueTimeID, times[i]) +
                              element(cueTrackPositionsID, unsignedElement(cueTrackID, 1) +
                                                               unsignedElement(cueClusterPositionID, positions[i], 8)));
    }
    return element(cuesID, points);
}

std::string seekHead(std::uint64_t infoAt, std::uint64_t tracksAt, std::uint64_t cuesAt) {
    auto seek = [](std::uint32_t id, std::uint64_t at) {
        std::string target;
        appendID(target, id);
        return element(seekID, element(seekElementID, target) + unsignedElement(seekPositionID, at, 8));
    };
    return element(seekHeadID, seek(infoID, infoAt) + seek(tracksID, tracksAt) + seek(cuesID, cuesAt));
}

// The most bytes a slot's cluster can take: the fragment's own bytes, a
// block header for each frame it can hold, and the cluster's own.
std::uint64_t slotSize(const Mp4Subsegment& subsegment, std::uint32_t timescale, std::uint32_t sampleRate) {
    std::uint64_t rate = sampleRate != 0 ? sampleRate : 96000;
    std::uint64_t frames = (subsegment.duration * rate + timescale * shortestFrame - 1) / (timescale * shortestFrame);
    return subsegment.size + (frames + 2) * blockOverhead + slotOverhead;
}

}  // namespace

MatroskaLayout layOutMatroska(const Mp4AudioTrack& track, const Mp4FragmentIndex& index) {
    MatroskaLayout layout;
    std::uint64_t clustersSize = 0;
    for (const Mp4Subsegment& subsegment : index.subsegments) {
        layout.slotTimes.push_back(milliseconds(subsegment.start, index.timescale));
        layout.slotSizes.push_back(slotSize(subsegment, index.timescale, track.sampleRate));
        clustersSize += layout.slotSizes.back();
    }
    const Mp4Subsegment& last = index.subsegments.back();
    double durationMs = static_cast<double>(milliseconds(last.start + last.duration, index.timescale));

    std::string header = ebmlHeader();
    std::string infoPart = info(durationMs);
    std::string tracksPart = tracks(track);
    std::vector<std::uint64_t> positions(layout.slotTimes.size());
    std::uint64_t seekHeadSize = seekHead(0, 0, 0).size();
    std::uint64_t cuesSize = cues(layout.slotTimes, positions).size();
    std::uint64_t segmentPayload = seekHeadSize + infoPart.size() + tracksPart.size() + cuesSize + clustersSize;

    // Positions count from the start of the segment's contents.
    std::uint64_t clusterPosition = seekHeadSize + infoPart.size() + tracksPart.size() + cuesSize;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        positions[i] = clusterPosition;
        clusterPosition += layout.slotSizes[i];
    }
    layout.head = header;
    appendID(layout.head, segmentID);
    appendSize(layout.head, segmentPayload, 8);
    std::uint64_t contentsStart = layout.head.size();
    layout.head +=
        seekHead(seekHeadSize, seekHeadSize + infoPart.size(), seekHeadSize + infoPart.size() + tracksPart.size());
    layout.head += infoPart + tracksPart + cues(layout.slotTimes, positions);
    for (std::uint64_t position : positions) layout.slotOffsets.push_back(contentsStart + position);
    layout.length = contentsStart + segmentPayload;
    return layout;
}

MatroskaSlotWriter::MatroskaSlotWriter(const MatroskaLayout& layout, std::size_t slot, std::uint32_t timescale)
    : size_(layout.slotSizes[slot]), time_(layout.slotTimes[slot]), timescale_(timescale) {}

std::string MatroskaSlotWriter::begin() {
    // The cluster takes the whole slot; the Void inside it fills the rest.
    std::string out;
    appendID(out, clusterID);
    appendSize(out, size_ - 4 - 8, 8);
    out += unsignedElement(timestampID, static_cast<std::uint64_t>(time_), 8);
    written_ += out.size();
    return out;
}

Result<std::string> MatroskaSlotWriter::block(const Mp4FrameSpan& frame) {
    std::int64_t offset = milliseconds(frame.time, timescale_) - time_;
    if (offset < std::numeric_limits<std::int16_t>::min() || offset > std::numeric_limits<std::int16_t>::max()) {
        return fail("a fragment's frames lie too far from its indexed time");
    }
    std::string out;
    appendID(out, simpleBlockID);
    appendSize(out, frame.size + 4, 4);
    out.push_back(static_cast<char>(0x81));  // track 1
    appendNumber(out, static_cast<std::uint16_t>(offset), 2);
    out.push_back(static_cast<char>(0x80));  // a key frame: every AAC frame stands alone
    // The least Void must still fit after the frame.
    if (written_ + out.size() + frame.size + 9 > size_) return fail("a fragment holds more than its index said");
    written_ += out.size() + frame.size;
    return out;
}

std::string MatroskaSlotWriter::finish() {
    std::string out;
    appendID(out, voidID);
    appendSize(out, size_ - written_ - 9, 8);
    out.resize(size_ - written_, '\0');
    written_ = size_;
    return out;
}

}  // namespace mervo
