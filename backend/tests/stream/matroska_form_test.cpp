/*
 * Builds the Matroska form of a generated MP4 tone and has ffmpeg and ffprobe judge it from
 * outside, then feeds the slot writer and the MP4 box readers input they have to refuse. The
 * layout comes from the track and fragment index at the stream's front, so each fragment has a
 * slot of fixed size before its frames are written. The refusal tests drive a writer directly,
 * with begin() before the first block(). Errors are compared by their exact text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "stream/matroska_form.hpp"
#include "stream/mp4_boxes.hpp"
#include "support/stream_host.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

// Standard error is folded into the returned text, so a tool's complaint shows up in the
// comparison; the exit status is dropped.
std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "popen failed";
    char buffer[4096];
    while (std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    pclose(pipe);
    return output;
}

TEST(MatroskaForm, carriesTheHostsFramesUnchangedAndSeeksByItsCues) {
    testing::TempDir dir;
    const std::string& stream = testing::indexedTone(30);
    testing::HostFront front = testing::readHostFront(stream);
    ASSERT_EQ(front.index.subsegments.size(), 15u);
    EXPECT_FALSE(front.track.decoderSetup.empty());
    // Worked out from the track and index alone, so the size check below proves that the finished
    // file fills exactly the length foretold.
    MatroskaLayout layout = layOutMatroska(front.track, front.index);
    auto made = testing::matroskaFormOf(stream);
    ASSERT_TRUE(made) << made.error().message();
    const std::string& matroska = *made;
    ASSERT_EQ(matroska.size(), layout.length);
    // The padding costs a few per cent, not a second copy.
    EXPECT_LT(matroska.size(), stream.size() * 21 / 20);
    testing::writeFile(dir / "host.m4a", stream);
    testing::writeFile(dir / "form.mka", matroska);

    auto packets = [](const std::filesystem::path& file) {
        return commandOutput(fmt::format("ffmpeg -v error -i '{}' -map 0:a -c copy -f md5 -", file.string()));
    };
    // With -c copy nothing is decoded: the sums cover the packets themselves, so equal sums mean
    // the change of container left the frames alone.
    EXPECT_EQ(packets(dir / "form.mka"), packets(dir / "host.m4a"));
    EXPECT_EQ(commandOutput(fmt::format("ffmpeg -v error -i '{}' -f null -", (dir / "form.mka").string())), "");
    std::string duration = commandOutput(
        fmt::format("ffprobe -v error -show_entries format=duration -of csv=p=0 '{}'", (dir / "form.mka").string()));
    // stod throws when ffprobe printed an error instead of a number, which also fails the test.
    EXPECT_NEAR(std::stod(duration), 30.0, 0.1) << duration;
    // A seek lands on the cluster of its fragment, found by the Cues.
    std::string sought = commandOutput(
        fmt::format("ffprobe -v error -read_intervals 25%+#1 -show_entries packet=pts_time -of csv=p=0 '{}'",
                    (dir / "form.mka").string()));
    // 30 s in 15 fragments makes about 2 s each, so the one holding 25 s starts near 24 s.
    EXPECT_NEAR(std::stod(sought), 24.0, 1.01) << sought;
}

TEST(MatroskaForm, refusesFramesItCannotLayOut) {
    testing::HostFront front = testing::readHostFront(testing::indexedTone(30));
    MatroskaLayout layout = layOutMatroska(front.track, front.index);
    std::uint32_t second = front.track.timescale;
    // More bytes than the index gave the fragment.
    MatroskaSlotWriter full(layout, 0, second);
    full.begin();
    Result<std::string> fits;
    // The frames alone come to within 100 bytes of the slot's size, so the bytes that frame each
    // block must push one of them over; the loop stops at that first refusal.
    for (std::uint64_t n = 0; n < layout.slotSizes[0] / 100 && fits; ++n) {
        fits = full.block({.time = 0, .offset = 0, .size = 100});
    }
    ASSERT_FALSE(fits);
    EXPECT_EQ(fits.error().message(), "a fragment holds more than its index said");
    // A frame 40 s after its cluster's time, which a block cannot tell.
    MatroskaSlotWriter late(layout, 0, second);
    late.begin();
    // Times count in the track's timescale, hence 40 times second. A block stores its distance
    // from the cluster as a signed 16-bit number, which in millisecond ticks ends at 32.767 s.
    auto far = late.block({.time = 40ULL * second, .offset = 0, .size = 100});
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error().message(), "a fragment's frames lie too far from its indexed time");
}

TEST(Mp4Boxes, readsBoxHeadersAsTheyArrive) {
    struct Case {
        std::string bytes;
        std::string outcome;  // the type, "waiting" or the error
    };
    // Lengths are given explicitly because the literals contain zero bytes. A size of 1 means a
    // 64-bit size follows the type, so that header needs 16 bytes and 10 are not enough; a plain
    // header needs 8, whatever the size it announces.
    const std::vector<Case> cases = {
        {std::string("\0\0\0\x10moov", 8), "moov"},
        {std::string("\0\0\0\x01mdat\0\0\0\0\0\0\0\x20", 16), "mdat"},
        {std::string("\0\0\0\x10mo", 6), "waiting"},
        {std::string("\0\0\0\x01mdat\0\0", 10), "waiting"},
        {std::string("\0\0\0\0mdat", 8), "the stream's mdat box runs to the end of the file"},
        {std::string("\0\0\0\x04sidx", 8), "the stream's sidx box is smaller than its header"},
    };
    for (const Case& c : cases) {
        auto box = mp4BoxAt(c.bytes, 0);
        // Three outcomes are told apart: an error, success without a box while the header is
        // incomplete, and a box.
        std::string outcome = !box ? box.error().message() : *box ? (*box)->type : "waiting";
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST(Mp4Boxes, refusesAnIndexOfIndexes) {
    // version 0, reference 1, timescale 1000, time 0, first offset 0, one
    // reference of type 1 (another sidx).
    std::string sidx("\0\0\0\0\0\0\0\x01\0\0\x03\xe8\0\0\0\0\0\0\0\0\0\0\0\x01\x80\0\x01\0\0\0\x03\xe8\x90\0\0\0", 36);
    auto index = readMp4FragmentIndex(sidx, 100);
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().message(), "the stream's fragment index points at further indexes");
}

}  // namespace
}  // namespace mervo
