#include "bridge/json_escaping.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text.hpp"

namespace mervo {

namespace {

// How long each byte is once written inside a JSON string, as the general
// writer writes it: 1 for a byte that stands as it is (bytes of multi-byte
// sequences included), 2 for the short escapes, 6 for \u00XX.
constexpr std::array<unsigned char, 256> writtenLength = [] {
    std::array<unsigned char, 256> lengths{};
    for (std::size_t c = 0; c < lengths.size(); ++c) lengths[c] = c < 0x20 ? 6 : 1;
    for (char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) lengths[static_cast<unsigned char>(c)] = 2;
    return lengths;
}();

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

constexpr char hexDigits[] = "0123456789abcdef";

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

// What escaping adds to bytes too few for a block.
std::size_t addedByEscapes(std::string_view bytes) {
    std::size_t added = 0;
    for (char byte : bytes) added += writtenLength[static_cast<unsigned char>(byte)] - 1u;
    return added;
}

char* writeEscapedBytes(char* at, std::string_view bytes) {
    for (char byte : bytes) {
        auto c = static_cast<unsigned char>(byte);
        if (writtenLength[c] == 1)
            *at++ = byte;
        else
            at = writeEscape(at, c);
    }
    return at;
}

// Eight bytes at a time in a 64-bit word. The masks have the top bit of each
// chosen byte set, exactly: no carry crosses from one byte into the next.
namespace words {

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

std::optional<std::size_t> escapedLength(std::string_view text) {
    if (!isValidUtf8(text)) return std::nullopt;
    std::size_t length = text.size();
    std::size_t i = 0;
    for (; text.size() - i >= 8; i += 8) length += addedByEscapes(wordAt(text.data() + i));
    return length + mervo::addedByEscapes(text.substr(i));
}

std::size_t plainAsciiPrefix(std::string_view text) {
    std::size_t i = 0;
    for (; text.size() - i >= 8; i += 8) {
        std::uint64_t word = wordAt(text.data() + i);
        if (std::uint64_t stops = bytesToEscape(word) | (word & topBits)) {
            return i + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
        }
    }
    auto plain = [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
    };
    return static_cast<std::size_t>(std::find_if_not(text.begin() + i, text.end(), plain) - text.begin());
}

// Writes the word's bytes from the `from`th on and moves past the first
// `count` of them. The word is stored whole, so the store has a fixed size;
// what lies past `count` is written over next.
char* writeWordBytes(char* at, std::uint64_t word, std::size_t from, std::size_t count) {
    std::uint64_t rest = from < 8 ? word >> (8 * from) : 0;
    std::memcpy(at, &rest, sizeof rest);
    return at + count;
}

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
    return writeEscapedBytes(at, text.substr(i));
}

}  // namespace words

#if defined(__SSE2__)
// Sixteen bytes at a time. A comparison gives 0xff in each chosen byte.
namespace sse2 {

constexpr std::size_t blockSize = 16;

__m128i blockAt(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

__m128i bytesEqualTo(__m128i block, char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); }

// SSE2 compares bytes only as signed numbers; the unsigned minimum is what
// tells the bytes at or below a limit.
__m128i bytesAtMost(__m128i block, unsigned char limit) {
    return _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(static_cast<char>(limit))), block);
}

__m128i quotesAndBackslashes(__m128i block) {
    return _mm_or_si128(bytesEqualTo(block, '"'), bytesEqualTo(block, '\\'));
}

__m128i controlBytes(__m128i block) { return bytesAtMost(block, 0x1f); }

// The control bytes with a short escape: \b \t \n (8 to 10), \f \r (12, 13).
__m128i shortControlBytes(__m128i block) {
    __m128i eightToThirteen = bytesAtMost(_mm_sub_epi8(block, _mm_set1_epi8(8)), 5);
    return _mm_andnot_si128(bytesEqualTo(block, '\v'), eightToThirteen);
}

unsigned chosenBytes(__m128i mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }

// The sum of a block's sixteen byte counters.
std::size_t sumOfBytes(__m128i counters) {
    __m128i halves = _mm_sad_epu8(counters, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
}

// Checks the UTF-8 sequences from `from` on until the block that ends at
// `until` has been passed; gives where the check stopped (past `until` when
// a sequence reaches into the next block), nullopt at a broken sequence.
std::optional<std::size_t> checkSequences(std::string_view text, std::size_t from, std::size_t until) {
    std::size_t at = from;
    while (at < until) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        std::size_t sequence = utf8SequenceLength(text.substr(at));
        if (sequence == 0) return std::nullopt;
        at += sequence;
    }
    return at;
}

// One pass both measures and checks the text. A block is counted into byte
// counters (a comparison's 0xff is -1), which are summed before 255 blocks
// could overflow them. Only blocks with bytes past ASCII are checked for
// UTF-8, each from its first such byte.
std::optional<std::size_t> escapedLength(std::string_view text) {
    constexpr int blocksPerSum = 255;
    std::size_t length = text.size();
    std::size_t checkedTo = 0;  // the text before this is well-formed
    std::size_t i = 0;
    while (text.size() - i >= blockSize) {
        __m128i shortEscapes = _mm_setzero_si128();
        __m128i controls = _mm_setzero_si128();
        __m128i shortControls = _mm_setzero_si128();
        for (int n = 0; n < blocksPerSum && text.size() - i >= blockSize; ++n, i += blockSize) {
            __m128i block = blockAt(text.data() + i);
            shortEscapes = _mm_sub_epi8(shortEscapes, quotesAndBackslashes(block));
            controls = _mm_sub_epi8(controls, controlBytes(block));
            shortControls = _mm_sub_epi8(shortControls, shortControlBytes(block));
            unsigned beyondAscii = chosenBytes(block);
            if (beyondAscii != 0 && checkedTo < i + blockSize) {
                auto checked =
                    checkSequences(text, std::max(checkedTo, i + std::countr_zero(beyondAscii)), i + blockSize);
                if (!checked) return std::nullopt;
                checkedTo = *checked;
            }
        }
        // A short escape adds one byte, \u00XX five.
        length += sumOfBytes(shortEscapes) + sumOfBytes(shortControls) +
                  5 * (sumOfBytes(controls) - sumOfBytes(shortControls));
    }
    if (!isValidUtf8(text.substr(std::max(checkedTo, i)))) return std::nullopt;
    return length + addedByEscapes(text.substr(i));
}

// A block is stored whole; at each byte to escape the escape is written
// over it and the rest of the block is stored again after the escape,
// loaded anew from the text. That load reaches up to a block past the
// block, so the last two blocks' worth go a byte at a time.
char* writeEscaped(char* at, std::string_view text) {
    std::size_t i = 0;
    for (; text.size() - i >= 2 * blockSize; i += blockSize) {
        __m128i block = blockAt(text.data() + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), block);
        std::size_t written = 0;
        for (unsigned toEscape = chosenBytes(_mm_or_si128(quotesAndBackslashes(block), controlBytes(block)));
             toEscape != 0; toEscape &= toEscape - 1) {
            auto escaped = static_cast<std::size_t>(std::countr_zero(toEscape));
            at = writeEscape(at + (escaped - written), static_cast<unsigned char>(text[i + escaped]));
            written = escaped + 1;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), blockAt(text.data() + i + written));
        }
        at += blockSize - written;
    }
    return writeEscapedBytes(at, text.substr(i));
}

}  // namespace sse2

constexpr std::array available = {EscapeBlocks::words, EscapeBlocks::sse2};
#else
constexpr std::array available = {EscapeBlocks::words};
#endif

}  // namespace

std::span<const EscapeBlocks> availableEscapeBlocks() { return available; }

std::size_t plainAsciiPrefix(std::string_view text) { return words::plainAsciiPrefix(text); }

std::optional<std::size_t> escapedLength(std::string_view text, EscapeBlocks blocks) {
#if defined(__SSE2__)
    if (blocks == EscapeBlocks::sse2) return sse2::escapedLength(text);
#endif
    return words::escapedLength(text);
}

char* writeEscaped(char* at, std::string_view text, EscapeBlocks blocks) {
#if defined(__SSE2__)
    if (blocks == EscapeBlocks::sse2) return sse2::writeEscaped(at, text);
#endif
    return words::writeEscaped(at, text);
}

}  // namespace mervo
