#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/json_text.hpp"

namespace mervo {
namespace {

// The whole text a result's pieces give, checking the length told up front.
std::string resultText(const Json& result, EscapeBlocks blocks) {
    CallResultText text(result, blocks);
    std::string whole;
    for (std::string_view piece = text.next(); !piece.empty(); piece = text.next()) whole += piece;
    EXPECT_EQ(whole.size(), text.size());
    return whole;
}

// Bodies that take the path of one text, and bodies near them that must fall
// to the general reader: both must read exactly as the general reader does.
TEST(CallArguments, ReadAsTheGeneralReaderDoes) {
    const std::vector<std::string> bodies = {
        R"([""])",
        R"(["plain"])",
        " \r\n\t[ \"spaced\" ]\n",
        R"(["\" \\ \/ \b \f \n \r \t \u0000 \u001f \u00e9 \u20AC \ud83c\udfb5"])",
        "[\"Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5 \xe2\x80\xa8\"]",
        // Not one text, or not JSON at all: the general reader decides.
        R"(["a","b"])",
        R"(["a",1])",
        R"([1])",
        R"([])",
        R"("alone")",
        R"(["unterminated)",
        R"(["bad \x escape"])",
        R"(["lone \ud83c surrogate"])",
        R"(["lone \udfb5 low"])",
        R"(["short \u12"])",
        "[\"raw \x01 control\"]",
        "[\"bare \" quote\"]",
        "[\"invalid \xff byte\"]",
        "[\"overlong \xc0\xaf\"]",
        "[\"surrogate \xed\xa0\x80 bytes\"]",
        "[\"cut \xe6\x97\"]",
        R"(["trailing \"])",
        R"(["x"] extra)",
        "\xef\xbb\xbf[\"after a byte order mark\"]",
        // Plain runs longer than a word, each ended by another kind of byte.
        R"(["a plain run of more than one word \" and \\ then \u00e9 and a last run of words"])",
        "[\"sixteen plain bytes\xc3\xa9seven\xe6\x97\xa5 more plain bytes\"]",
        "[\"sixteen plain bytes then \x1f a control\"]",
        R"(["sixteen plain bytes then a bare " quote"])",
        // Escapes before the body turns out to be two texts: the general
        // reader still gets the body as it came.
        R"(["first \n text","second"])",
        R"(["\u00e9\ud83c\udfb5", "x"])",
    };
    for (const std::string& body : bodies) {
        Json expected = Json::parse(body, nullptr, false);
        Json read = parseCallArguments(body);
        EXPECT_EQ(read.is_discarded(), expected.is_discarded()) << body;
        if (!expected.is_discarded()) {
            EXPECT_EQ(read, expected) << body;
        }
    }
}

// Results are written as the general writer writes them, whichever blocks
// this processor's escaping takes.
class CallResults : public testing::TestWithParam<EscapeBlocks> {
protected:
    std::string resultText(const Json& result) { return mervo::resultText(result, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(EveryWay, CallResults, testing::ValuesIn(availableEscapeBlocks()),
                         [](const testing::TestParamInfo<EscapeBlocks>& way) {
                             return way.param == EscapeBlocks::sse2 ? "Sse2" : "Words";
                         });

TEST_P(CallResults, WrittenAsTheGeneralWriterDoes) {
    std::string everyByteBelow128;
    for (int c = 0; c < 128; ++c) everyByteBelow128 += static_cast<char>(c);
    const std::vector<Json> results = {
        Json(""),
        Json(everyByteBelow128),
        Json("Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5 \xe2\x80\xa8 \xef\xbf\xbd \xf4\x8f\xbf\xbf"),
        Json(nullptr),
        Json(42),
        Json::array({"a", "b"}),
        Json{{"id", "x"}, {"title", "\"q\""}},
    };
    for (const Json& result : results) EXPECT_EQ(resultText(result), result.dump()) << result.dump();

    // A text longer than a piece, with escapes and multi-byte characters
    // falling across the pieces' edges, and more than 255 blocks of them
    // between the sums of the counted escapes.
    std::string longText;
    while (longText.size() < 300'000) longText += "a\"\\\n\x01 Caf\xc3\xa9 \xf0\x9f\x8e\xb5 ";
    EXPECT_EQ(resultText(Json(longText)), Json(longText).dump());
    std::string everyByteBelow128Often;
    while (everyByteBelow128Often.size() < 16 * 600) everyByteBelow128Often += everyByteBelow128;
    EXPECT_EQ(resultText(Json(everyByteBelow128Often)), Json(everyByteBelow128Often).dump());
}

// Eight or sixteen bytes are looked at together: a byte to escape, a
// multi-byte character or a broken one at every place in and across two
// blocks of either size, and in tails shorter than a block.
TEST_P(CallResults, EveryPlaceInAndAcrossBlocks) {
    for (std::string special :
         {"\"", "\\", "\x01", "\x1f", "\b", "\v", "\r", "\x0e", "\x7f", " ", "\xc3\xa9", "\xf0\x9f\x8e\xb5"}) {
        for (std::size_t before = 0; before < 34; ++before) {
            for (std::size_t after : {std::size_t{0}, 33 - before % 17}) {
                std::string text = std::string(before, 'a') + special + std::string(after, 'b') + special;
                EXPECT_EQ(resultText(Json(text)), Json(text).dump()) << before << " " << after << " " << text;
            }
        }
    }
    // Cut, overlong, surrogate and out-of-range sequences are not UTF-8: a
    // text result (outside text, as the operation gave it) with one is
    // written as records write such text, with U+FFFD for its broken bytes.
    for (std::string broken : {"\xe6\x97", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff", "\x80"}) {
        for (std::size_t before = 0; before < 34; ++before) {
            for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{17}}) {
                // A well-formed character first, so that the check has passed
                // a block before it meets the broken one.
                std::string text = "\xc3\xa9" + std::string(before, 'a') + broken + std::string(after, 'b');
                EXPECT_THROW(Json(text).dump(), std::exception);
                EXPECT_EQ(resultText(Json(text)), toJson(text).dump()) << before << " " << after;
            }
        }
    }
}

}  // namespace
}  // namespace mervo
