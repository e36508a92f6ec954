#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace mervo {

// Removes white space (space, \t, \n, \v, \f, \r) at both ends.
std::string_view trimSpace(std::string_view text);

// Splits at every occurrence of the separator; "" gives one empty field.
std::vector<std::string_view> splitAll(std::string_view text, char separator);

bool startsWith(std::string_view text, std::string_view prefix);

// A duration in the form log lines use, rounded to the second: 0s, 45s,
// 1m12s, 15m0s, 1h0m0s.
std::string formatDuration(std::chrono::nanoseconds duration);

// A text in double quotes with backslash escapes for quotes, backslashes and
// anything unprintable, as messages quote user input (%q).
std::string quoteText(std::string_view text);

bool isValidUtf8(std::string_view text);

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when
// there is none (overlong forms, surrogates and code points past U+10FFFF
// are not well-formed).
std::size_t utf8SequenceLength(std::string_view text);

// The text with every byte that is not part of valid UTF-8 replaced by
// U+FFFD: what JSON, which must be valid UTF-8, carries of outside text.
std::string validUtf8(std::string_view text);

// The text as one line of a log: control characters, backslashes and bytes
// that are not valid UTF-8 become "\xNN" escapes ("\\" for a backslash),
// so that no outside text can end a line or forge one.
std::string escapedForLog(std::string_view text);

// At most the last `limit` bytes of a text, for error texts that may be
// floods: cut at a line start when one is near, else at a character's start,
// and marked with "…" in front when cut.
std::string lastPartOf(std::string_view text, std::size_t limit);

// Lower-cases UTF-8 text by Unicode's rules (not just ASCII).
std::string toLowerUnicode(std::string_view text);

// Unicode simple case folding, for comparisons that ignore letter case.
std::string caseFold(std::string_view text);

}  // namespace mervo
