#include "bridge/json_text.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/text.hpp"

namespace mervo {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isJsonSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isJsonSpace(text.back())) text.remove_suffix(1);
    return text;
}

char* writeUtf8(char* at, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        *at++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *at++ = static_cast<char>(0xc0 | (codePoint >> 6));
        *at++ = static_cast<char>(0x80 | (codePoint & 0x3f));
    } else if (codePoint < 0x10000) {
        *at++ = static_cast<char>(0xe0 | (codePoint >> 12));
        *at++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        *at++ = static_cast<char>(0x80 | (codePoint & 0x3f));
    } else {
        *at++ = static_cast<char>(0xf0 | (codePoint >> 18));
        *at++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3f));
        *at++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        *at++ = static_cast<char>(0x80 | (codePoint & 0x3f));
    }
    return at;
}

std::optional<std::uint32_t> hexQuad(std::string_view text) {
    if (text.size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text.substr(0, 4)) {
        value <<= 4;
        if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
        else return std::nullopt;
    }
    return value;
}

// Decodes one escape after its backslash, writing it at `at`; gives how
// many bytes of `text` it took, 0 when it is not one JSON allows.
std::size_t decodeEscape(std::string_view text, char*& at) {
    if (text.empty()) return 0;
    switch (text[0]) {
        case '"': *at++ = '"'; return 1;
        case '\\': *at++ = '\\'; return 1;
        case '/': *at++ = '/'; return 1;
        case 'b': *at++ = '\b'; return 1;
        case 'f': *at++ = '\f'; return 1;
        case 'n': *at++ = '\n'; return 1;
        case 'r': *at++ = '\r'; return 1;
        case 't': *at++ = '\t'; return 1;
        case 'u': break;
        default: return 0;
    }
    auto unit = hexQuad(text.substr(1));
    if (!unit || (*unit >= 0xdc00 && *unit <= 0xdfff)) return 0;
    if (*unit < 0xd800 || *unit > 0xdbff) {
        at = writeUtf8(at, *unit);
        return 5;
    }
    // A high surrogate counts only with the low one that must follow it.
    if (text.substr(5, 2) != "\\u") return 0;
    auto low = hexQuad(text.substr(7));
    if (!low || *low < 0xdc00 || *low > 0xdfff) return 0;
    at = writeUtf8(at, 0x10000 + ((*unit - 0xd800) << 10) + (*low - 0xdc00));
    return 11;
}

// How long each byte is once written inside a JSON string, as the general
// writer writes it: 1 for a byte that stands as it is (bytes of multi-byte
// sequences included), 2 for the short escapes, 6 for \u00XX.
constexpr std::array<unsigned char, 256> writtenLength = [] {
    std::array<unsigned char, 256> lengths{};
    for (std::size_t c = 0; c < lengths.size(); ++c) lengths[c] = c < 0x20 ? 6 : 1;
    for (char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) lengths[static_cast<unsigned char>(c)] = 2;
    return lengths;
}();

bool isPlainAscii(unsigned char c) { return c < 0x80 && writtenLength[c] == 1; }

// The documents that cross here are megabytes, so both directions go a byte
// at a time through a buffer sized once, with no growth checks on the way.

// The text of a body that is exactly one JSON string in a list; nullopt for
// any other body, valid or not, which the general reader then takes.
std::optional<std::string> soleText(std::string_view body) {
    body = trimmed(body);
    if (body.size() < 4 || body.front() != '[' || body.back() != ']') return std::nullopt;
    body = trimmed(body.substr(1, body.size() - 2));
    if (body.size() < 2 || body.front() != '"' || body.back() != '"') return std::nullopt;
    std::string_view inside = body.substr(1, body.size() - 2);
    // Decoding never lengthens: each escape is longer than what it stands for.
    std::string text;
    bool wellFormed = true;
    text.resize_and_overwrite(inside.size(), [&](char* start, std::size_t) {
        char* at = start;
        for (std::size_t i = 0; i < inside.size();) {
            auto c = static_cast<unsigned char>(inside[i]);
            if (isPlainAscii(c)) {
                *at++ = static_cast<char>(c);
                ++i;
                continue;
            }
            std::size_t taken = 0;
            if (c == '\\') {
                taken = decodeEscape(inside.substr(i + 1), at);
                if (taken > 0) ++taken;
            } else if (c >= 0x80) {
                taken = utf8SequenceLength(inside.substr(i));
                std::memcpy(at, inside.data() + i, taken);
                at += taken;
            }
            // A bare quote or control character: not one string, or not JSON.
            if (taken == 0) {
                wellFormed = false;
                break;
            }
            i += taken;
        }
        return static_cast<std::size_t>(at - start);
    });
    if (!wellFormed) return std::nullopt;
    return text;
}

constexpr char hexDigits[] = "0123456789abcdef";

// A library's text is mostly ASCII, with the document's own quotes every few
// bytes; both passes below take eight bytes at a time. The masks have the
// top bit of each chosen byte set, exactly: no carry crosses from one byte
// into the next.

constexpr std::uint64_t everyByte(unsigned char c) { return 0x0101010101010101u * c; }
constexpr std::uint64_t topBits = everyByte(0x80);

std::uint64_t wordAt(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

std::uint64_t bytesEqualTo(std::uint64_t word, unsigned char c) {
    std::uint64_t differs = word ^ everyByte(c);
    return ~(((differs & everyByte(0x7f)) + everyByte(0x7f)) | differs) & topBits;
}

std::uint64_t controlBytes(std::uint64_t word) {
    return ~(((word & everyByte(0x7f)) + everyByte(0x60)) | word) & topBits;
}

std::uint64_t bytesToEscape(std::uint64_t word) {
    return controlBytes(word) | bytesEqualTo(word, '"') | bytesEqualTo(word, '\\');
}

// How many bytes a mask chooses, without a population count instruction,
// which the oldest processors we build for lack.
std::size_t chosenBytes(std::uint64_t mask) { return static_cast<std::size_t>(((mask >> 7) * everyByte(1)) >> 56); }

// How many bytes escaping adds to the word.
std::size_t addedByEscapes(std::uint64_t word) {
    if (controlBytes(word) == 0) return chosenBytes(bytesEqualTo(word, '"') | bytesEqualTo(word, '\\'));
    std::size_t added = 0;
    for (int k = 0; k < 8; ++k) added += writtenLength[(word >> (8 * k)) & 0xff] - 1u;
    return added;
}

// The length of the text written as a JSON string without its quotes;
// nullopt when it is not well-formed UTF-8. Bytes of multi-byte sequences
// are written as they are, so only ASCII bytes lengthen the text.
std::optional<std::size_t> jsonStringLength(std::string_view text) {
    if (!isValidUtf8(text)) return std::nullopt;
    std::size_t length = text.size();
    std::size_t i = 0;
    for (; text.size() - i >= 8; i += 8) length += addedByEscapes(wordAt(text.data() + i));
    for (char byte : text.substr(i)) length += writtenLength[static_cast<unsigned char>(byte)] - 1u;
    return length;
}

// The letter after the backslash of the short escapes, 0 for the rest.
constexpr std::array<char, 256> shortEscapes = [] {
    std::array<char, 256> letters{};
    letters['"'] = '"';
    letters['\\'] = '\\';
    letters['\b'] = 'b';
    letters['\f'] = 'f';
    letters['\n'] = 'n';
    letters['\r'] = 'r';
    letters['\t'] = 't';
    return letters;
}();

char* writeUnicodeEscape(char* at, unsigned char c) {
    for (char digit : {'\\', 'u', '0', '0', hexDigits[c >> 4], hexDigits[c & 0xf]}) *at++ = digit;
    return at;
}

// The short escapes are the common ones (the document's own quotes), so
// they are written in place.
char* writeEscape(char* at, unsigned char c) {
    char letter = shortEscapes[c];
    if (letter == 0) return writeUnicodeEscape(at, c);
    at[0] = '\\';
    at[1] = letter;
    return at + 2;
}

// Writes the word's bytes from the `from`th on and moves past the first
// `count` of them. The word is stored whole, so the store has a fixed size;
// what lies past `count` is written over next.
char* writeWordBytes(char* at, std::uint64_t word, std::size_t from, std::size_t count) {
    std::uint64_t rest = from < 8 ? word >> (8 * from) : 0;
    std::memcpy(at, &rest, sizeof rest);
    return at + count;
}

// Writes the text's bytes as they stand inside a JSON string; `at` has room
// for six bytes per byte of text, so a whole word always fits before the
// text's last word. Bytes of multi-byte sequences stand as they are, so only
// the bytes to escape break the copying.
char* writeEscaped(char* at, std::string_view text) {
    static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
    std::size_t i = 0;
    for (; text.size() - i >= 8; i += 8) {
        std::uint64_t word = wordAt(text.data() + i);
        std::size_t written = 0;
        for (std::uint64_t toEscape = bytesToEscape(word); toEscape != 0; toEscape &= toEscape - 1) {
            auto escaped = static_cast<std::size_t>(std::countr_zero(toEscape)) / 8;
            at = writeWordBytes(at, word, written, escaped - written);
            at = writeEscape(at, static_cast<unsigned char>(text[i + escaped]));
            written = escaped + 1;
        }
        at = writeWordBytes(at, word, written, 8 - written);
    }
    for (char byte : text.substr(i)) {
        auto c = static_cast<unsigned char>(byte);
        if (writtenLength[c] == 1) *at++ = byte;
        else at = writeEscape(at, c);
    }
    return at;
}

// How much of the text one piece escapes.
constexpr std::size_t pieceLength = 64 * 1024;

}  // namespace

Json parseCallArguments(std::string_view body) {
    if (auto text = soleText(body)) {
        Json arguments = Json::array();
        arguments.push_back(std::move(*text));
        return arguments;
    }
    return Json::parse(body, nullptr, false);
}

CallResultText::CallResultText(Json result) : result_(std::move(result)) {
    std::optional<std::size_t> length;
    if (result_.is_string()) length = jsonStringLength(result_.get_ref<const std::string&>());
    if (length) {
        size_ = *length + 2;
    } else {
        whole_ = result_.dump();
        size_ = whole_.size();
    }
}

std::string_view CallResultText::next() {
    if (done_) return {};
    if (!whole_.empty()) {
        done_ = true;
        return whole_;
    }
    std::string_view text = result_.get_ref<const std::string&>();
    bool first = escaped_ == 0;
    std::string_view slice = text.substr(escaped_, pieceLength);
    escaped_ += slice.size();
    done_ = escaped_ == text.size();
    piece_.resize_and_overwrite(slice.size() * 6 + 2, [&](char* start, std::size_t) {
        char* at = start;
        if (first) *at++ = '"';
        at = writeEscaped(at, slice);
        if (done_) *at++ = '"';
        return static_cast<std::size_t>(at - start);
    });
    return piece_;
}

}  // namespace mervo
