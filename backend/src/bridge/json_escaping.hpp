#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// A text written inside a JSON string exactly as the general JSON writer
// writes it: quotes, backslashes and control bytes escaped, everything else
// (bytes of multi-byte characters included) as it stands. A library
// document of megabytes crosses this way on every load, with one byte in
// eight to escape, so the text is taken in blocks: eight bytes in a 64-bit
// word on any processor, or sixteen with SSE2 (which every x86-64 processor
// has). Both ways give the same text; the tests run each.
namespace mervo {

enum class EscapeBlocks { words, sse2 };

// The ways this build can take, the fastest last.
std::span<const EscapeBlocks> availableEscapeBlocks();

inline EscapeBlocks fastestEscapeBlocks() { return availableEscapeBlocks().back(); }

// The length of the text written inside a JSON string, without the quotes;
// nullopt when the text is not well-formed UTF-8.
std::optional<std::size_t> escapedLength(std::string_view text, EscapeBlocks blocks);

// How many of the text's first bytes stand for themselves inside a JSON
// string, read or written: ASCII other than quotes, backslashes and control
// bytes. Taken a word at a time.
std::size_t plainAsciiPrefix(std::string_view text);

// Writes the text as it stands inside a JSON string and gives the end of
// what it wrote. `at` must have room for six bytes per byte of text (the
// longest escape, \u00XX): whole blocks are stored before it is known how
// much of them stays.
char* writeEscaped(char* at, std::string_view text, EscapeBlocks blocks);

}  // namespace mervo
