/*
 * Checks the HTTP rules behind serving content in parts: which bytes a Range header selects, how
 * dates are read and written, whether conditional headers let a request go ahead, and how several
 * ranges are framed in one body. No server or file is involved: each test hands strings and
 * numbers straight to a function and compares what it returns. Expected ranges are pairs of offset
 * and length, while the headers name first and last byte, so {900, 100} ends at byte 999.
 */
#include <gtest/gtest.h>

#include "server/byte_ranges.hpp"

namespace mervo {
namespace {

using Kind = RangeRequest::Kind;

TEST(ParseRanges, FollowsTheByteRangeRules) {
    struct Case {
        const char* header;
        std::uint64_t size;
        RangeRequest expected;
    };
    // A suffix counts from the end: -100 of 1000 bytes starts at 1000 - 100 = 900, and -5000 is
    // cut to the whole. An end past the last byte is clamped, so 990-5000 keeps 10 bytes. A range
    // starting past the end is dropped if another one fits; if none does, the request is
    // unsatisfiable. The empty {} means no range applies.
    for (const Case& c : {
             Case{"", 1000, {}},
             Case{"bytes=0-99", 1000, {Kind::partial, {{0, 100}}}},
             Case{"bytes=900-", 1000, {Kind::partial, {{900, 100}}}},
             Case{"bytes=-100", 1000, {Kind::partial, {{900, 100}}}},
             Case{"bytes=-5000", 1000, {Kind::partial, {{0, 1000}}}},
             Case{"bytes=990-5000", 1000, {Kind::partial, {{990, 10}}}},
             Case{"bytes=999-999", 1000, {Kind::partial, {{999, 1}}}},
             Case{"bytes=0-0, -1", 1000, {Kind::partial, {{0, 1}, {999, 1}}}},
             Case{"bytes= 0-9 ,, 20-29", 1000, {Kind::partial, {{0, 10}, {20, 10}}}},
             Case{"bytes=0-9,2000-", 1000, {Kind::partial, {{0, 10}}}},
             Case{"bytes=1000-", 1000, {Kind::unsatisfiable, {}}},
             Case{"bytes=5000-6000", 1000, {Kind::unsatisfiable, {}}},
             Case{"bytes=-0", 1000, {Kind::unsatisfiable, {}}},
             Case{"bytes=0-", 0, {}},  // empty content: the range is ignored
             Case{"bytes=-10", 0, {}},
             Case{"bytes=0-999,0-999", 1000, {}},                    // more than the whole: served whole
             Case{"BYTES=0-99", 1000, {Kind::partial, {{0, 100}}}},  // the unit in any case
             Case{"Bytes=-1", 1000, {Kind::partial, {{999, 1}}}},
             // Not a byte-range set, or another unit: ignored, served whole.
             Case{"bytes=9-0", 1000, {}},
             Case{"bytes=x-1", 1000, {}},
             Case{"bytes=-", 1000, {}},
             Case{"bytes=0-1,x", 1000, {}},
             Case{"items=0-1", 1000, {}},
             Case{"bytes", 1000, {}},
             Case{"bytes 0-1", 1000, {}},
         }) {
        EXPECT_EQ(parseRanges(c.header, c.size), c.expected) << c.header << " of " << c.size;
    }
}

TEST(HttpDate, ReadsTheThreeFormsAndWritesTheFixedOne) {
    const std::int64_t moment = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    EXPECT_EQ(formatHttpDate(moment), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), moment);
    EXPECT_EQ(parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), moment);
    // This form pads a one-digit day with a second space and names no zone, yet must give the same
    // moment.
    EXPECT_EQ(parseHttpDate("Sun Nov  6 08:49:37 1994"), moment);
    EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT trailing"), std::nullopt);
    // A day the month lacks is refused, not rolled over into March.
    EXPECT_EQ(parseHttpDate("Sun, 31 Feb 1994 08:49:37 GMT"), std::nullopt);
    EXPECT_EQ(parseHttpDate("yesterday"), std::nullopt);
}

TEST(CheckPreconditions, JudgesAgainstTheModificationTime) {
    const std::int64_t modified = 784111777;
    const char* same = "Sun, 06 Nov 1994 08:49:37 GMT";
    const char* before = "Sat, 05 Nov 1994 08:49:37 GMT";
    struct Case {
        const char* name;
        Conditions conditions;
        std::optional<std::int64_t> modified;
        Precondition expected;
    };
    // After the method come If-Match, If-Unmodified-Since, If-None-Match and If-Modified-Since, in
    // that order. An If-Match of "*" outranks the date beside it, which would fail alone.
    for (const Case& c : {
             Case{"no conditions", {"GET"}, modified, Precondition::proceed},
             Case{"not modified since", {"GET", "", "", "", same}, modified, Precondition::notModified},
             Case{"modified since", {"GET", "", "", "", before}, modified, Precondition::proceed},
             Case{"unreadable date", {"GET", "", "", "", "soon"}, modified, Precondition::proceed},
             Case{"content without time", {"GET", "", "", "", same}, std::nullopt, Precondition::proceed},
             Case{"unmodified since later", {"GET", "", same}, modified, Precondition::proceed},
             Case{"modified after the date", {"GET", "", before}, modified, Precondition::failed},
             Case{"if-match any", {"GET", "*", before}, modified, Precondition::proceed},
             Case{"if-match a tag", {"GET", "\"abc\""}, modified, Precondition::failed},
             Case{"if-none-match any", {"HEAD", "", "", "*"}, modified, Precondition::notModified},
         }) {
        EXPECT_EQ(checkPreconditions(c.conditions, c.modified), c.expected) << c.name;
    }
    EXPECT_TRUE(rangeStillApplies("", std::nullopt));
    EXPECT_TRUE(rangeStillApplies(same, modified));
    // An older date means the content changed since the client got its first part, so the ranges
    // must not be joined.
    EXPECT_FALSE(rangeStillApplies(before, modified));
    EXPECT_FALSE(rangeStillApplies("\"etag\"", modified));
    EXPECT_FALSE(rangeStillApplies(same, std::nullopt));
}

TEST(MultipartPieces, FramesEachRangeBetweenBoundaries) {
    auto pieces = multipartPieces({{0, 2}, {8, 2}}, "audio/mp4", 10, "XYZ");
    // The line break before a later boundary belongs to the framing piece, not to the range before
    // it.
    std::vector<BodyPiece> expected{
        {"--XYZ\r\nContent-Range: bytes 0-1/10\r\nContent-Type: audio/mp4\r\n\r\n", std::nullopt},
        {"", ByteRange{0, 2}},
        {"\r\n--XYZ\r\nContent-Range: bytes 8-9/10\r\nContent-Type: audio/mp4\r\n\r\n", std::nullopt},
        {"", ByteRange{8, 2}},
        {"\r\n--XYZ--\r\n", std::nullopt},
    };
    EXPECT_EQ(pieces, expected);
}

}  // namespace
}  // namespace mervo
