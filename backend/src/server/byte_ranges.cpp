/*
 * Turns the range and conditional headers of a request, plus the content's size and modification
 * time, into a plan for the answer, and writes the dates, Content-Range values and multipart
 * layout that answer needs. planContent is where the parts meet: checkPreconditions may end the
 * matter at once, and only then does rangeStillApplies decide whether parseRanges sees the Range
 * header or an empty one. The functions share no mutable state and touch no content, so they can
 * be called from several threads. Malformed input is reported as nullopt or as a whole answer
 * rather than thrown.
 */
#include "server/byte_ranges.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "core/text.hpp"
#include "server/request_checks.hpp"

namespace mervo {

namespace {

// Sunday stands first because formatHttpDate indexes this with c_encoding, which counts Sunday as
// 0.
constexpr std::array<std::string_view, 7> weekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Digits only: from_chars takes no sign or space for an unsigned value, and a number too large for
// 64 bits is an error. Comparing the end pointer rejects trailing text such as "12x".
std::optional<std::uint64_t> parseNumber(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// One range-spec; nullopt when it is not valid, a zero-length range with
// start == size when it starts beyond the end.
std::optional<ByteRange> parseRangeSpec(std::string_view spec, std::uint64_t size, bool& beyondEnd) {
    size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view first = trimSpace(spec.substr(0, dash));
    std::string_view last = trimSpace(spec.substr(dash + 1));
    if (first.empty()) {
        // A suffix: the last N bytes.
        auto count = parseNumber(last);
        if (!count) return std::nullopt;
        if (*count == 0) beyondEnd = true;  // asks for no byte at all
        // With size 200, "-500" gives start 0 and length 200; the cut also keeps the subtraction
        // below from wrapping.
        std::uint64_t length = std::min(*count, size);
        return ByteRange{size - length, length};
    }
    auto start = parseNumber(first);
    if (!start) return std::nullopt;
    std::optional<std::uint64_t> end;
    if (!last.empty()) {
        end = parseNumber(last);
        // A reversed range such as "9-5" is invalid, not unsatisfiable, so it voids the whole
        // header. This is judged before the size is looked at.
        if (!end || *end < *start) return std::nullopt;
    }
    if (*start >= size) {
        beyondEnd = true;
        return ByteRange{size, 0};
    }
    // The start check above guarantees a size of at least 1, so size - 1 cannot wrap. The last
    // position is inclusive: "100-999" of 500 bytes stops at 499 and has length 400.
    std::uint64_t stop = end ? std::min(*end, size - 1) : size - 1;
    return ByteRange{*start, stop - *start + 1};
}

// Counts from 1; the 0 for an unknown name makes the date in unixSeconds invalid, so callers need
// no check of their own. Letter case matters.
int monthIndex(std::string_view name) {
    for (size_t i = 0; i < months.size(); ++i) {
        if (months[i] == name) return static_cast<int>(i) + 1;
    }
    return 0;
}

std::optional<std::int64_t> unixSeconds(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                        std::chrono::day(static_cast<unsigned>(day))};
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60 || hour < 0 || minute < 0 || second < 0) {
        return std::nullopt;
    }
    return sys_days(date).time_since_epoch() / seconds(1) + hour * 3600 + minute * 60 + second;
}

// True only for a lone "*"; a list of actual tags gives false.
bool isEntityTagList(std::string_view value) { return trimSpace(value) == "*"; }

}  // namespace

RangeRequest parseRanges(std::string_view header, std::uint64_t size) {
    // A range unit is case-insensitive; a Range in another unit, or one
    // that does not parse, is ignored and the whole content served.
    constexpr std::string_view unit = "bytes=";
    if (header.size() < unit.size() || !equalsIgnoringAsciiCase(header.substr(0, unit.size()), unit)) return {};
    std::vector<ByteRange> ranges;
    bool beyondEnd = false;
    for (std::string_view spec : splitAll(header.substr(unit.size()), ',')) {
        spec = trimSpace(spec);
        if (spec.empty()) continue;
        auto range = parseRangeSpec(spec, size, beyondEnd);
        // One bad spec discards the ranges already gathered, while empty items between commas are
        // merely skipped.
        if (!range) return {};
        if (range->start < size || range->length > 0) ranges.push_back(*range);
    }
    if (ranges.empty()) {
        // Without beyondEnd there was no range at all, as in "bytes=,", and that is ignored rather
        // than refused.
        if (size == 0 || !beyondEnd) return {};
        return {RangeRequest::Kind::unsatisfiable, {}};
    }
    std::uint64_t total = 0;
    for (const ByteRange& range : ranges) total += range.length;
    // Overlaps count twice: of 100 bytes, "0-59,50-99" asks for 60 + 50 = 110 and is served whole.
    // Ranges that pass keep the order the client gave them.
    if (total > size) return {};
    return {RangeRequest::Kind::partial, std::move(ranges)};
}

Precondition checkPreconditions(const Conditions& conditions, std::optional<std::int64_t> modified) {
    bool readOnly = conditions.method == "GET" || conditions.method == "HEAD";
    // If-Match, when present, silences If-Unmodified-Since, and If-None-Match does the same to
    // If-Modified-Since, even when its tags match nothing. A date that does not parse counts as no
    // condition.
    if (!conditions.ifMatch.empty()) {
        if (!isEntityTagList(conditions.ifMatch)) return Precondition::failed;
    } else if (modified && !conditions.ifUnmodifiedSince.empty()) {
        auto since = parseHttpDate(conditions.ifUnmodifiedSince);
        if (since && *modified > *since) return Precondition::failed;
    }
    if (!conditions.ifNoneMatch.empty()) {
        if (isEntityTagList(conditions.ifNoneMatch)) return readOnly ? Precondition::notModified : Precondition::failed;
    } else if (readOnly && modified && !conditions.ifModifiedSince.empty()) {
        auto since = parseHttpDate(conditions.ifModifiedSince);
        if (since && *modified <= *since) return Precondition::notModified;
    }
    return Precondition::proceed;
}

bool rangeStillApplies(std::string_view ifRange, std::optional<std::int64_t> modified) {
    if (ifRange.empty()) return true;
    // An entity tag does not parse as a date, so it drops the Range and the client gets
    // everything.
    auto date = parseHttpDate(ifRange);
    return date && modified && *date == *modified;
}

ContentPlan planContent(const Conditions& conditions, std::string_view range, std::string_view ifRange,
                        std::uint64_t size, std::optional<std::int64_t> modified) {
    switch (checkPreconditions(conditions, modified)) {
        case Precondition::proceed: break;
        case Precondition::notModified: return {ContentPlan::Kind::notModified, {}};
        case Precondition::failed: return {ContentPlan::Kind::failed, {}};
    }
    RangeRequest ranges = parseRanges(rangeStillApplies(ifRange, modified) ? range : "", size);
    switch (ranges.kind) {
        case RangeRequest::Kind::unsatisfiable: return {ContentPlan::Kind::unsatisfiable, {}};
        case RangeRequest::Kind::whole: return {ContentPlan::Kind::whole, {}};
        case RangeRequest::Kind::partial: break;
    }
    return {ContentPlan::Kind::partial, std::move(ranges.ranges)};
}

std::optional<std::int64_t> parseHttpDate(std::string_view text) {
    std::string value(trimSpace(text));
    char weekday[16] = "", month[4] = "";
    // %n stores the characters consumed only once the scan has passed the literal GMT, which the
    // count of 7 conversions alone does not prove. Comparing it with the length also rejects
    // trailing text. The widths in the formats leave room for the terminating null in both
    // buffers, and the weekday is read but not checked against the date.
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
    if (std::sscanf(value.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d GMT%n", weekday, &day, month, &year,
                    &hour, &minute, &second, &used) == 7 &&
        used == static_cast<int>(value.size())) {
        return unixSeconds(year, monthIndex(month), day, hour, minute, second);
    }
    // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
    if (std::sscanf(value.c_str(), "%15[A-Za-z], %2d-%3[A-Za-z]-%2d %2d:%2d:%2d GMT%n", weekday, &day, month, &year,
                    &hour, &minute, &second, &used) == 7 &&
        used == static_cast<int>(value.size())) {
        // Two-digit years pivot at 69: 94 is 1994, 68 is 2068.
        return unixSeconds(year < 69 ? 2000 + year : 1900 + year, monthIndex(month), day, hour, minute, second);
    }
    // asctime: Sun Nov  6 08:49:37 1994
    if (std::sscanf(value.c_str(), "%3[A-Za-z] %3[A-Za-z] %2d %2d:%2d:%2d %4d%n", weekday, month, &day, &hour, &minute,
                    &second, &year, &used) == 7 &&
        used == static_cast<int>(value.size())) {
        return unixSeconds(year, monthIndex(month), day, hour, minute, second);
    }
    return std::nullopt;
}

std::string formatHttpDate(std::int64_t unixSeconds) {
    using namespace std::chrono;
    sys_seconds moment{seconds(unixSeconds)};
    // floor rounds down before 1970 too, so the time of day is never negative: -1 becomes 23:59:59
    // on 31 December 1969.
    sys_days day = floor<days>(moment);
    year_month_day date(day);
    hh_mm_ss time(moment - day);
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", weekdays[weekday(day).c_encoding()],
                       static_cast<unsigned>(date.day()), months[static_cast<unsigned>(date.month()) - 1],
                       static_cast<int>(date.year()), time.hours().count(), time.minutes().count(),
                       time.seconds().count());
}

std::string contentRange(const ByteRange& range, std::uint64_t size) {
    // The end is inclusive, so the range must not be empty; start 100 and length 50 of 1000 give
    // "bytes 100-149/1000". parseRanges returns no empty ranges.
    return fmt::format("bytes {}-{}/{}", range.start, range.start + range.length - 1, size);
}

std::vector<BodyPiece> multipartPieces(const std::vector<ByteRange>& ranges, std::string_view contentType,
                                       std::uint64_t size, std::string_view boundary) {
    std::vector<BodyPiece> pieces;
    for (size_t i = 0; i < ranges.size(); ++i) {
        // The leading line break ends the slice before it, so the first part has none. Two ranges
        // make five pieces: header, slice, header, slice, closing line. The boundary is passed
        // without its dashes.
        pieces.push_back({fmt::format("{}--{}\r\nContent-Range: {}\r\nContent-Type: {}\r\n\r\n", i == 0 ? "" : "\r\n",
                                      boundary, contentRange(ranges[i], size), contentType),
                          std::nullopt});
        pieces.push_back({"", ranges[i]});
    }
    pieces.push_back({fmt::format("\r\n--{}--\r\n", boundary), std::nullopt});
    return pieces;
}

}  // namespace mervo
