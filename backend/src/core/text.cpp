/*
 * Text helpers for UTF-8 input that may be damaged. Quoting, log escaping, repair and case mapping
 * share one walk, forEachCodePoint, and differ in what they do with a valid code point and with a
 * stray byte. The validity check keeps to its own byte tests for speed. The trimming and splitting
 * functions return views into the caller's text, which must outlive them.
 */
#include "core/text.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <utf8proc.h>

namespace mervo {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Walks UTF-8 text code point by code point: onCodePoint(codePoint, bytes)
// for each valid one, onInvalid(byte) for each byte that is not valid UTF-8.
template <class OnCodePoint, class OnInvalid>
void forEachCodePoint(std::string_view text, OnCodePoint onCodePoint, OnInvalid onInvalid) {
    auto bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t length = static_cast<utf8proc_ssize_t>(text.size());
    for (utf8proc_ssize_t at = 0; at < length;) {
        utf8proc_int32_t codePoint = 0;
        utf8proc_ssize_t used = utf8proc_iterate(bytes + at, length - at, &codePoint);
        // Zero or a negative result means no valid sequence starts here. Only one byte is passed
        // over, so a good character right after a broken one is still found, and the loop always
        // moves on.
        if (used <= 0) {
            onInvalid(text[static_cast<size_t>(at)]);
            ++at;
            continue;
        }
        onCodePoint(codePoint, text.substr(static_cast<size_t>(at), static_cast<size_t>(used)));
        at += used;
    }
}

// Applies a per-code-point mapping to UTF-8 text; bytes that are not valid
// UTF-8 are copied unchanged so that no input is ever lost.
template <class Map>
std::string mapCodePoints(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(
        text,
        [&](utf8proc_int32_t codePoint, std::string_view) {
            // Four bytes are the longest UTF-8 form of a code point. The mapped one may need more
            // or fewer bytes than the source, so the output length can differ from the input's.
            utf8proc_uint8_t encoded[4];
            utf8proc_ssize_t written = utf8proc_encode_char(map(codePoint), encoded);
            out.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(written));
        },
        [&](char byte) { out.push_back(byte); });
    return out;
}

// Printable are letters, marks, numbers, punctuation, symbols and the plain
// space; anything else (controls, no-break and other spaces, zero-width and
// other format characters, unassigned code points) would hide in a message.
bool isUnprintable(utf8proc_int32_t codePoint) {
    if (codePoint == ' ') return false;
    switch (utf8proc_category(codePoint)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
        case UTF8PROC_CATEGORY_PC:
        case UTF8PROC_CATEGORY_PD:
        case UTF8PROC_CATEGORY_PS:
        case UTF8PROC_CATEGORY_PE:
        case UTF8PROC_CATEGORY_PI:
        case UTF8PROC_CATEGORY_PF:
        case UTF8PROC_CATEGORY_PO:
        case UTF8PROC_CATEGORY_SM:
        case UTF8PROC_CATEGORY_SC:
        case UTF8PROC_CATEGORY_SK:
        case UTF8PROC_CATEGORY_SO: return false;
        default: return true;
    }
}

std::string escapeCodePoint(utf8proc_int32_t codePoint, std::string_view bytes) {
    switch (codePoint) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        case '\v': return "\\v";
        default: break;
    }
    if (codePoint < 0x20 || codePoint == 0x7f) return fmt::format("\\x{:02x}", codePoint);
    if (isUnprintable(codePoint)) {
        return codePoint > 0xffff ? fmt::format("\\U{:08x}", codePoint) : fmt::format("\\u{:04x}", codePoint);
    }
    return std::string(bytes);
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Neighbouring separators and one at the end give empty fields: "a,,b" splits into "a", "" and
// "b", and "a," into "a" and "".
std::vector<std::string_view> splitAll(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string formatDuration(std::chrono::nanoseconds duration) {
    // A tie goes to the even second: 1.5 s becomes 2 and 2.5 s becomes 2 as well. The sign is
    // taken after rounding, so -0.4 s prints as "0s".
    auto seconds = std::chrono::round<std::chrono::seconds>(duration).count();
    std::string sign = seconds < 0 ? "-" : "";
    seconds = std::llabs(seconds);
    long long hours = seconds / 3600;
    // For 3672 seconds: 3672 / 3600 is 1 hour, 61 % 60 is 1 minute and 3672 % 60 is 12, giving
    // "1h1m12s".
    long long minutes = seconds / 60 % 60;
    long long rest = seconds % 60;
    if (hours > 0) return fmt::format("{}{}h{}m{}s", sign, hours, minutes, rest);
    if (minutes > 0) return fmt::format("{}{}m{}s", sign, minutes, rest);
    return fmt::format("{}{}s", sign, rest);
}

std::string quoteText(std::string_view text) {
    std::string out = "\"";
    forEachCodePoint(
        text, [&](utf8proc_int32_t codePoint, std::string_view bytes) { out += escapeCodePoint(codePoint, bytes); },
        [&](char byte) { out += fmt::format("\\x{:02x}", static_cast<unsigned char>(byte)); });
    out += '"';
    return out;
}

std::size_t utf8SequenceLength(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xbf) {
        return i < text.size() && byte(i) >= low && byte(i) <= high;
    };
    // Reads the first byte without a check, so the text must not be empty.
    unsigned char lead = byte(0);
    // Leads 0xc0 and 0xc1 are left out because they could only spell ASCII in two bytes, an
    // overlong form.
    if (lead >= 0xc2 && lead <= 0xdf) return continuation(1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        // After 0xe0, a second byte below 0xa0 would be overlong, as three-byte forms start at
        // U+0800. After 0xed, one above 0x9f would reach the surrogates from U+D800.
        unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;
        unsigned char high = lead == 0xed ? 0x9f : 0xbf;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        // The same limits for four bytes: 0xf0 0x90 starts at U+10000, and 0xf4 0x8f ends at
        // U+10FFFF.
        unsigned char low = lead == 0xf0 ? 0x90 : 0x80;
        unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// Library documents of megabytes are checked here on every load, so this
// decodes nothing: mostly ASCII goes eight bytes at a time, and the rest is
// only measured.
bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (text.size() - at >= 8) {
            std::uint64_t eight = 0;
            // Copied instead of read through a cast pointer, since the position need not be
            // aligned for a 64-bit value.
            std::memcpy(&eight, text.data() + at, 8);
            // The mask picks the top bit of each byte, which is clear in ASCII; byte order makes
            // no difference. One set bit sends the block to the steps below, which go on byte by
            // byte or sequence by sequence.
            if ((eight & 0x8080808080808080u) == 0) {
                at += 8;
                continue;
            }
        }
        // ASCII must be passed here, because utf8SequenceLength measures only sequences of two to
        // four bytes.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        std::size_t sequence = utf8SequenceLength(text.substr(at));
        if (sequence == 0) return false;
        at += sequence;
    }
    return true;
}

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each bad byte gets its own U+FFFD of three bytes, so the result can outgrow the reserved
    // size.
    forEachCodePoint(
        text, [&](utf8proc_int32_t, std::string_view bytes) { out += bytes; }, [&](char) { out += "\uFFFD"; });
    return out;
}

std::string escapedForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&](char byte) { out += fmt::format("\\x{:02x}", static_cast<unsigned char>(byte)); };
    forEachCodePoint(
        text,
        [&](utf8proc_int32_t c, std::string_view bytes) {
            // Doubling the backslash keeps escapes apart from text: a typed \x0a is logged as
            // \\x0a, a real line feed as \x0a.
            if (c == '\\') {
                out += "\\\\";
            } else if (c < 0x20 || c == 0x7f) {
                escape(bytes[0]);
            } else {
                out += bytes;
            }
        },
        escape);
    return out;
}

std::string lastPartOf(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::string_view tail = text.substr(text.size() - limit);
    // Near means within the first quarter of the tail: with a limit of 100, a newline at offset 0
    // to 24. No newline gives npos, which fails the test and leads to the other branch, where
    // leading continuation bytes are dropped.
    if (size_t lineStart = tail.find('\n'); lineStart < tail.size() / 4) {
        tail.remove_prefix(lineStart + 1);
    } else {
        while (!tail.empty() && (static_cast<unsigned char>(tail.front()) & 0xC0) == 0x80) tail.remove_prefix(1);
    }
    // The mark's own bytes come on top of the limit.
    return "…" + std::string(tail);
}

std::string toLowerUnicode(std::string_view text) {
    return mapCodePoints(text, [](utf8proc_int32_t c) { return utf8proc_tolower(c); });
}

// Capital sigma, small sigma and final sigma all end as the small one, while toLowerUnicode leaves
// the final form alone.
std::string caseFold(std::string_view text) {
    // Simple folding: one code point to one code point. Lower-casing the upper
    // case form also folds the few letters (like the final sigma) whose lower
    // form differs from their folded one.
    return mapCodePoints(text, [](utf8proc_int32_t c) { return utf8proc_tolower(utf8proc_toupper(c)); });
}

}  // namespace mervo
