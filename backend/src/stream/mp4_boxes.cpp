/*
 * Turns the boxes of a fragmented MP4, already in memory, into a track description, a fragment
 * index and lists of frame positions. mp4BoxAt decodes one box header; childBox and nestedBox use
 * it to step over siblings and descend, and FieldReader takes the fields inside. The track must be
 * read before a fragment, because its default frame duration and size fill in what the fragment
 * leaves out. Within a fragment, time and data position run on from one trun to the next.
 */
#include "stream/mp4_boxes.hpp"

#include <limits>

namespace mervo {

namespace {

// Big-endian fields read in turn; reading past the end marks the reader
// short and gives zeros, checked once at the end of a box.
class FieldReader {
public:
    // A start beyond the end is allowed: the first read then marks the reader short.
    explicit FieldReader(std::string_view bytes, std::uint64_t at = 0) : bytes_(bytes), at_(at) {}

    std::uint64_t number(int width) {
        if (!has(width)) return 0;
        std::uint64_t value = 0;
        // The cast keeps bytes of 0x80 and above from being sign-extended over the value. The
        // bytes 00 00 01 02 give 258.
        for (int i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes_[at_ + i]);
        at_ += width;
        return value;
    }
    std::string_view take(std::uint64_t count) {
        if (!has(count)) return {};
        std::string_view taken = bytes_.substr(at_, count);
        at_ += count;
        return taken;
    }
    void skip(std::uint64_t count) { (void)take(count); }
    bool isShort() const { return short_; }
    std::uint64_t at() const { return at_; }

private:
    bool has(std::uint64_t count) {
        // Comparing count with the size first keeps the subtraction from wrapping. Once short, the
        // reader refuses even reads that would fit, so no later field is taken from a wrong
        // position.
        if (!short_ && count <= bytes_.size() && at_ <= bytes_.size() - count) return true;
        short_ = true;
        return false;
    }

    std::string_view bytes_;
    std::uint64_t at_;
    bool short_ = false;
};

// The box's contents after its header.
std::string_view contents(std::string_view bytes, const Mp4Box& box) {
    // The caller must have checked that the box ends within bytes; substr throws when the start
    // lies beyond them and silently shortens the rest.
    return bytes.substr(box.offset + box.headerSize, box.size - box.headerSize);
}

// The first box of the type among the boxes in the bytes, whole.
Result<std::optional<Mp4Box>> childBox(std::string_view bytes, std::string_view type) {
    // Each step moves forward by at least a header, since mp4BoxAt rejects smaller sizes, so the
    // walk ends.
    for (std::uint64_t at = 0; at < bytes.size();) {
        auto box = mp4BoxAt(bytes, at);
        if (!box) return std::unexpected(box.error());
        if (!*box || (*box)->end() > bytes.size()) return fail("a box runs past its parent");
        if ((*box)->type == type) return *box;
        at = (*box)->end();
    }
    return std::nullopt;
}

// The contents of the box at the end of the path of nested types.
Result<std::string_view> nestedBox(std::string_view bytes, std::initializer_list<std::string_view> path) {
    // Descends into the first box of each type and does not go back to try a later sibling. The
    // result is a view into the caller's bytes, which must outlive it.
    for (std::string_view type : path) {
        auto box = childBox(bytes, type);
        if (!box) return std::unexpected(box.error());
        if (!*box) return fail("the stream has no " + std::string(type) + " box");
        bytes = contents(bytes, **box);
    }
    return bytes;
}

// An MPEG-4 descriptor's length: up to four bytes of seven bits each.
std::uint64_t descriptorLength(FieldReader& reader) {
    // The top bit of each byte says that another follows. The bytes 81 05 give 1 << 7 | 5 = 133,
    // and the padded form 80 80 80 22 gives 34.
    std::uint64_t length = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint64_t part = reader.number(1);
        length = length << 7 | (part & 0x7f);
        if (!(part & 0x80)) break;
    }
    return length;
}

// The AudioSpecificConfig inside an esds box's contents.
Result<std::string> decoderSetup(std::string_view esds) {
    // Starts after the box's version and flags. The descriptors are nested, so their lengths are
    // read only to get past them, until the last one, whose length is the setup's own.
    FieldReader reader(esds, 4);
    if (reader.number(1) != 0x03) return fail("the track's esds box has no ES descriptor");
    descriptorLength(reader);
    reader.skip(2);
    // The flags tell which optional fields follow: a two-byte stream dependency, a URL preceded by
    // its length byte, and a two-byte clock reference. Each present one must be skipped to reach
    // the next tag.
    std::uint64_t flags = reader.number(1);
    if (flags & 0x80) reader.skip(2);
    if (flags & 0x40) reader.skip(reader.number(1));
    if (flags & 0x20) reader.skip(2);
    if (reader.number(1) != 0x04) return fail("the track's esds box has no decoder configuration");
    descriptorLength(reader);
    // Object type, stream type, buffer size and the two bitrates: 1 + 1 + 3 + 4 + 4 bytes.
    reader.skip(13);
    if (reader.number(1) != 0x05) return fail("the track's esds box has no decoder setup");
    std::string setup(reader.take(descriptorLength(reader)));
    if (reader.isShort() || setup.empty()) return fail("the track's esds box is cut short");
    return setup;
}

// The sample entry's channels, rate and decoder setup.
Status readSampleEntry(std::string_view stsd, Mp4AudioTrack& track) {
    // The first entry follows four bytes of version and flags and four of the entry count; further
    // entries are not looked at.
    auto entry = mp4BoxAt(stsd, 8);
    if (!entry) return std::unexpected(entry.error());
    if (!*entry || (*entry)->end() > stsd.size()) return fail("the track has no sample description");
    if ((*entry)->type != "mp4a") return fail("the track is not AAC audio (" + (*entry)->type + ")");
    std::string_view mp4a = contents(stsd, **entry);
    FieldReader reader(mp4a, 16);
    track.channels = static_cast<std::uint16_t>(reader.number(2));
    reader.skip(6);
    // The rate is 16.16 fixed point: 0xAC440000 shifted by 16 gives 44100.
    track.sampleRate = static_cast<std::uint32_t>(reader.number(4) >> 16);
    if (reader.isShort()) return fail("the track's sample description is cut short");
    // The fixed fields take 16 + 2 + 6 + 4 = 28 bytes and child boxes follow. The short check
    // above proves that many are there, so substr cannot throw.
    auto esds = childBox(mp4a.substr(28), "esds");
    if (!esds) return std::unexpected(esds.error());
    if (!*esds) return fail("the track has no esds box");
    auto setup = decoderSetup(contents(mp4a.substr(28), **esds));
    if (!setup) return std::unexpected(setup.error());
    track.decoderSetup = std::move(*setup);
    return {};
}

// What a run's frames use where its trun gives no value of its own; base is the stream position
// its data offset counts from.
struct FragmentDefaults {
    std::uint64_t base = 0;
    std::uint32_t frameDuration = 0;
    std::uint32_t frameSize = 0;
};

Result<FragmentDefaults> readTrackFragmentHeader(std::string_view tfhd, const Mp4AudioTrack& track,
                                                 std::uint64_t moofOffset) {
    FieldReader reader(tfhd);
    std::uint64_t flags = reader.number(4) & 0xffffff;
    reader.skip(4);
    FragmentDefaults defaults{
        .base = moofOffset, .frameDuration = track.defaultFrameDuration, .frameSize = track.defaultFrameSize};
    if (flags & 0x01) defaults.base = reader.number(8);
    // The optional fields come in the order of their flags, so even an unused one must be consumed
    // to keep the next aligned.
    if (flags & 0x02) reader.skip(4);
    if (flags & 0x08) defaults.frameDuration = static_cast<std::uint32_t>(reader.number(4));
    if (flags & 0x10) defaults.frameSize = static_cast<std::uint32_t>(reader.number(4));
    if (reader.isShort()) return fail("a fragment's tfhd box is cut short");
    return defaults;
}

// Appends a trun box's frames; dataAt is where its data starts when the
// box does not say, and becomes where the next run's starts.
Status readTrackRun(std::string_view trun, const FragmentDefaults& defaults, std::uint64_t& time, std::uint64_t& dataAt,
                    std::vector<Mp4FrameSpan>& frames) {
    FieldReader reader(trun);
    std::uint64_t flags = reader.number(4) & 0xffffff;
    std::uint64_t count = reader.number(4);
    if (flags & 0x001) {
        auto offset = static_cast<std::int32_t>(reader.number(4));
        // The offset is signed. Widening it to 64 bits before the unsigned addition makes a
        // negative one subtract: base 1000 and offset -8 give 992.
        dataAt = defaults.base + static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
    }
    if (flags & 0x004) reader.skip(4);
    for (std::uint64_t i = 0; i < count && !reader.isShort(); ++i) {
        std::uint64_t duration = flags & 0x100 ? reader.number(4) : defaults.frameDuration;
        std::uint64_t size = flags & 0x200 ? reader.number(4) : defaults.frameSize;
        if (flags & 0x400) reader.skip(4);
        if (flags & 0x800) reader.skip(4);
        // From time 2048 and dataAt 5000, with duration 1024, sizes 300 and 280 give frames at
        // (2048, 5000) and (3072, 5300), leaving time 4096 and dataAt 5580 for the next run.
        frames.push_back({.time = time, .offset = dataAt, .size = size});
        time += duration;
        dataAt += size;
    }
    if (reader.isShort()) return fail("a fragment's trun box is cut short");
    return {};
}

}  // namespace

Result<std::optional<Mp4Box>> mp4BoxAt(std::string_view bytes, std::uint64_t offset) {
    FieldReader reader(bytes, offset);
    std::uint64_t size = reader.number(4);
    std::string type(reader.take(4));
    if (reader.isShort()) return std::nullopt;
    std::uint64_t headerSize = 8;
    // A size of 1 means that the real size follows the type as 64 bits.
    if (size == 1) {
        size = reader.number(8);
        if (reader.isShort()) return std::nullopt;
        headerSize = 16;
    }
    if (size == 0) return fail("the stream's " + type + " box runs to the end of the file");
    if (size < headerSize) return fail("the stream's " + type + " box is smaller than its header");
    // The box's end is not compared with bytes, which may hold just the header; callers that use
    // the contents check it themselves.
    return Mp4Box{.type = std::move(type), .offset = offset, .size = size, .headerSize = headerSize};
}

// The bytes begin at the moov's first child, after its own header.
Result<Mp4AudioTrack> readMp4Track(std::string_view moov) {
    Mp4AudioTrack track;
    auto mdhd = nestedBox(moov, {"trak", "mdia", "mdhd"});
    if (!mdhd) return std::unexpected(mdhd.error());
    FieldReader header(*mdhd);
    // Version 1 stores the creation and modification times in eight bytes each, version 0 in four;
    // both follow three bytes of flags.
    header.skip(header.number(1) == 1 ? 3 + 16 : 3 + 8);
    track.timescale = static_cast<std::uint32_t>(header.number(4));
    if (header.isShort() || track.timescale == 0) return fail("the track's mdhd box gives no timescale");
    auto stsd = nestedBox(moov, {"trak", "mdia", "minf", "stbl", "stsd"});
    if (!stsd) return std::unexpected(stsd.error());
    auto entry = readSampleEntry(*stsd, track);
    if (!entry) return std::unexpected(entry.error());
    // The defaults of every fragment, when the moov holds them.
    if (auto trex = nestedBox(moov, {"mvex", "trex"})) {
        // Skips version and flags, the track's id and the sample description index. Without a trex
        // the defaults stay zero.
        FieldReader defaults(*trex, 4 + 4 + 4);
        track.defaultFrameDuration = static_cast<std::uint32_t>(defaults.number(4));
        track.defaultFrameSize = static_cast<std::uint32_t>(defaults.number(4));
    }
    return track;
}

Result<Mp4FragmentIndex> readMp4FragmentIndex(std::string_view sidx, std::uint64_t sidxEnd) {
    FieldReader reader(sidx);
    bool wide = reader.number(1) == 1;
    reader.skip(3 + 4);
    Mp4FragmentIndex index{.timescale = static_cast<std::uint32_t>(reader.number(4))};
    std::uint64_t start = reader.number(wide ? 8 : 4);
    // Positions count from the sidx's end. With sidxEnd 1000, a first offset of 0 and sizes 5000
    // and 4000, the entries start at 1000 and 6000.
    std::uint64_t offset = sidxEnd + reader.number(wide ? 8 : 4);
    reader.skip(2);
    std::uint64_t count = reader.number(2);
    for (std::uint64_t i = 0; i < count && !reader.isShort(); ++i) {
        std::uint64_t reference = reader.number(4);
        std::uint64_t duration = reader.number(4);
        reader.skip(4);
        // The top bit marks a reference to another sidx instead of media; the other 31 bits are
        // the size.
        if (reference & 0x80000000) return fail("the stream's fragment index points at further indexes");
        std::uint64_t size = reference & 0x7fffffff;
        index.subsegments.push_back({.offset = offset, .size = size, .start = start, .duration = duration});
        offset += size;
        start += duration;
    }
    // An entry read as the bytes ran out holds zeros; failing here keeps it from reaching the
    // caller.
    if (reader.isShort() || index.timescale == 0 || index.subsegments.empty()) {
        return fail("the stream's fragment index is cut short");
    }
    return index;
}

Result<std::vector<Mp4FrameSpan>> readMp4Fragment(std::string_view moof, std::uint64_t moofOffset,
                                                  const Mp4AudioTrack& track) {
    auto box = mp4BoxAt(moof, 0);
    if (!box) return std::unexpected(box.error());
    if (!*box || (*box)->type != "moof" || (*box)->size > moof.size())
        return fail("a fragment's moof box is cut short");
    auto traf = nestedBox(contents(moof, **box), {"traf"});
    if (!traf) return std::unexpected(traf.error());
    auto tfhd = nestedBox(*traf, {"tfhd"});
    auto tfdt = nestedBox(*traf, {"tfdt"});
    if (!tfhd) return std::unexpected(tfhd.error());
    if (!tfdt) return std::unexpected(tfdt.error());
    auto defaults = readTrackFragmentHeader(*tfhd, track, moofOffset);
    if (!defaults) return std::unexpected(defaults.error());
    FieldReader decodeTime(*tfdt);
    bool wideTime = decodeTime.number(1) == 1;
    decodeTime.skip(3);
    std::uint64_t time = decodeTime.number(wideTime ? 8 : 4);
    if (decodeTime.isShort()) return fail("a fragment's tfdt box is cut short");
    std::vector<Mp4FrameSpan> frames;
    std::uint64_t dataAt = defaults->base;
    // Walks the traf itself because it may hold several runs, and nestedBox would find just the
    // first.
    for (std::uint64_t at = 0; at < traf->size();) {
        auto child = mp4BoxAt(*traf, at);
        if (!child || !*child || (*child)->end() > traf->size()) return fail("a fragment's traf box is cut short");
        if ((*child)->type == "trun") {
            auto run = readTrackRun(contents(*traf, **child), *defaults, time, dataAt, frames);
            if (!run) return std::unexpected(run.error());
        }
        at = (*child)->end();
    }
    return frames;
}

}  // namespace mervo
