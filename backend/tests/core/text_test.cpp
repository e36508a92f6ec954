/*
 * Checks the text helpers that other code relies on for messages, logs and identifiers. Each test
 * feeds literal strings to one or two functions and compares the exact bytes that come back. Much
 * of the input is deliberately broken UTF-8, because the functions differ in how they treat it:
 * quoteText and escapedForLog write the byte in hex, validUtf8 replaces it, and toLowerUnicode
 * passes it through.
 */
#include <gtest/gtest.h>

#include "core/constants.hpp"
#include "core/text.hpp"

namespace mervo {
namespace {

using namespace std::chrono_literals;

TEST(FormatDuration, WritesHoursMinutesAndSecondsRoundedToTheSecond) {
    struct Case {
        std::chrono::nanoseconds duration;
        const char* text;
    };
    // Rounding comes before the split into units: 59500ms becomes 60 seconds and so 1m0s, not
    // 0m60s. Once a larger unit is written, the smaller ones follow even when they are zero.
    for (const Case& c : {Case{0s, "0s"}, Case{45s, "45s"}, Case{72s, "1m12s"}, Case{15min, "15m0s"},
                          Case{1h, "1h0m0s"}, Case{3723s, "1h2m3s"}, Case{1499ms, "1s"}, Case{59500ms, "1m0s"}}) {
        EXPECT_EQ(formatDuration(c.duration), c.text);
    }
}

TEST(Quoted, EscapesQuotesBackslashesAndUnprintables) {
    EXPECT_EQ(quoteText("abc"), "\"abc\"");
    EXPECT_EQ(quoteText("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(quoteText("tab\tnew\n"), "\"tab\\tnew\\n\"");
    EXPECT_EQ(quoteText(std::string("\x01\x7f", 2)), "\"\\x01\\x7f\"");
    EXPECT_EQ(quoteText("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
    // A lone 0xff is no UTF-8 and is written in hex, while the valid two-byte character above
    // stays readable.
    EXPECT_EQ(quoteText("\xff"), "\"\\xff\"");
    // Spaces other than the plain one and invisible format characters would
    // hide in a message.
    EXPECT_EQ(quoteText("a\u00a0b\u200bc\u2028d\ufeff"), "\"a\\u00a0b\\u200bc\\u2028d\\ufeff\"");
    // Code points above FFFF take the long form with eight digits. The emoji is printable and
    // stays.
    EXPECT_EQ(quoteText("\U000E0001 \U0001F600"), "\"\\U000e0001 \U0001F600\"");
}

TEST(ValidUtf8, ReplacesEachInvalidByteAndKeepsTheRest) {
    struct Case {
        std::string text;
        std::string valid;
    };
    const std::string replacement = "\uFFFD";
    // Replacement goes byte by byte, not by sequence: the three bytes of an encoded surrogate give
    // three replacement characters.
    for (const Case& c : {
             Case{"caf\xc3\xa9 \U0001F600", "caf\xc3\xa9 \U0001F600"},
             Case{"caf\xe9", "caf" + replacement},                           // Latin-1
             Case{"\xc3", replacement},                                      // cut short
             Case{"\xc0\xaf", replacement + replacement},                    // overlong "/"
             Case{"\xed\xa0\x80", replacement + replacement + replacement},  // a surrogate
             Case{"\xff\xfe", replacement + replacement},
             Case{"", ""},
         }) {
        EXPECT_EQ(validUtf8(c.text), c.valid) << quoteText(c.text);
        // The two functions must agree: text is valid exactly when validUtf8 leaves it unchanged.
        EXPECT_EQ(isValidUtf8(c.text), c.text == c.valid) << quoteText(c.text);
    }
}

TEST(EscapedForLog, LeavesNoLineBreakNorBrokenByte) {
    struct Case {
        std::string_view text;
        std::string_view logged;
    };
    // Backslashes are doubled so that text which already reads \x0a cannot be taken for an escaped
    // line break. Valid multi-byte characters stay as they are.
    for (const Case& c : std::initializer_list<Case>{
             {"plain /path?q=1", "plain /path?q=1"},
             {"a\r\nGET /forged - 200", "a\\x0d\\x0aGET /forged - 200"},
             {"tab\there\x7f", "tab\\x09here\\x7f"},
             {"Caf\xe9 \xff", "Caf\\xe9 \\xff"},
             {"back\\slash \\x0a", "back\\\\slash \\\\x0a"},
             {"Caf\xc3\xa9 \xe6\x97\xa5", "Caf\xc3\xa9 \xe6\x97\xa5"},
         }) {
        EXPECT_EQ(escapedForLog(c.text), c.logged) << c.text;
    }
}

TEST(LastPartOf, KeepsTheEndFromALineOrACharacterStart) {
    // Text within the limit comes back whole, without the ellipsis.
    EXPECT_EQ(lastPartOf("short", 16), "short");
    // The last 16 of these 25 bytes start at the final "e" of the first line, so the cut moves on
    // to the next line start. The ellipsis is not counted in the limit.
    EXPECT_EQ(lastPartOf("first line\nsecond\nthe end", 16), "…second\nthe end");
    // No line start near: the cut moves past a character's continuation bytes.
    EXPECT_EQ(lastPartOf("xx\xc3\xa9\xc3\xa9\xc3\xa9", 5), "…\xc3\xa9\xc3\xa9");
}

TEST(CaseMapping, FollowsUnicodeNotJustAscii) {
    // Letters map one by one: the last sigma becomes σ, not the word-final ς, and ß stays.
    EXPECT_EQ(toLowerUnicode("ÀÉÎ ÖÜ Straße ΣΑΣ"), "àéî öü straße σασ");
    EXPECT_EQ(caseFold("C:\\USERS\\ÅSA"), caseFold("c:\\users\\åsa"));
    // The literal is split because B is a hex digit and would otherwise be read as part of the \x
    // escape.
    EXPECT_EQ(toLowerUnicode(std::string("A\xff"
                                         "B")),
              std::string("a\xff"
                          "b"));
}

TEST(TrimAndSplit, HandleEmptyAndEdgeFields) {
    EXPECT_EQ(trimSpace(" \t\r\n x y \n"), "x y");
    EXPECT_EQ(trimSpace(" \t "), "");
    // Empty text is one empty field, not zero fields.
    EXPECT_EQ(splitAll("", '\n').size(), 1u);
    EXPECT_EQ(splitAll("a\n\nb", '\n'), (std::vector<std::string_view>{"a", "", "b"}));
}

TEST(VideoID, IsElevenLettersDigitsDashesOrUnderscores) {
    EXPECT_TRUE(isVideoID("dQw4w9WgXcQ"));
    EXPECT_TRUE(isVideoID("a-b_c-d_e-f"));
    // Ten and twelve characters fail, and so do strings of the right length with a single wrong
    // character, including a final line break.
    for (const char* bad :
         {"", "dQw4w9WgXc", "dQw4w9WgXcQQ", "dQw4w9WgXc!", "dQw4w9WgX/Q", "dQw4w9WgXc\n", "../../../etc"}) {
        EXPECT_FALSE(isVideoID(bad)) << bad;
    }
}

}  // namespace
}  // namespace mervo
