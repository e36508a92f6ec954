/*
 * Brings a playlist file's bytes to UTF-8 before the CSV is read. The checks run from the most
 * certain sign to the least: a UTF-16 mark, a UTF-8 mark, valid UTF-8, and Windows-1252 for what
 * remains.
 */
#include "import/playlist_text.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include <utf8proc.h>

#include "core/text.hpp"

namespace mervo {

namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view utf16BigEndianMark = "\xFE\xFF";

// Windows-1252 differs from Latin-1 only in the bytes 0x80 to 0x9F; 0 marks
// the five it leaves unassigned.
constexpr std::array<char32_t, 32> windows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Bytes outside the table are their own code points, as in Latin-1. 0x80 becomes U+20AC, the
// unassigned 0x81 U+FFFD.
char32_t windows1252CodePoint(unsigned char byte) {
    if (byte < 0x80 || byte > 0x9F) return byte;
    char32_t mapped = windows1252High[byte - 0x80];
    return mapped == 0 ? 0xFFFD : mapped;
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    for (char byte : bytes) {
        utf8proc_uint8_t encoded[4];
        // The cast to unsigned char matters where char is signed: 0xE9 would otherwise be negative
        // instead of 233.
        auto length = utf8proc_encode_char(
            static_cast<utf8proc_int32_t>(windows1252CodePoint(static_cast<unsigned char>(byte))), encoded);
        text.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
    }
    return text;
}

}  // namespace

Result<std::string> playlistText(std::string bytes) {
    if (bytes.starts_with(utf16LittleEndianMark) || bytes.starts_with(utf16BigEndianMark)) {
        return fail("the file is UTF-16 text, not CSV; save it as \"CSV UTF-8\" and import it again");
    }
    if (bytes.starts_with(utf8Mark)) bytes.erase(0, utf8Mark.size());
    // This test has to come before the fallback, which accepts every byte sequence and would
    // garble the accented letters of valid UTF-8.
    if (isValidUtf8(bytes)) return bytes;
    return windows1252ToUtf8(bytes);
}

}  // namespace mervo
