#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/json_text.hpp"

namespace mervo {
namespace {

// The whole text a result's pieces give, checking the length told up front.
std::string resultText(const Json& result) {
    CallResultText text(result);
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

// Results are written as the general writer writes them.
TEST(CallResults, WrittenAsTheGeneralWriterDoes) {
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
    // falling across the pieces' edges.
    std::string longText;
    while (longText.size() < 300'000) longText += "a\"\\\n\x01 Caf\xc3\xa9 \xf0\x9f\x8e\xb5 ";
    EXPECT_EQ(resultText(Json(longText)), Json(longText).dump());

    // Eight bytes are looked at together: a byte to escape, a multi-byte
    // character or a broken one at every place in and across those words.
    for (std::string special : {"\"", "\\", "\x01", "\x1f", "\x7f", " ", "\xc3\xa9", "\xf0\x9f\x8e\xb5"}) {
        for (std::size_t before = 0; before < 18; ++before) {
            std::string text = std::string(before, 'a') + special + std::string(17 - before % 9, 'b') + special;
            EXPECT_EQ(resultText(Json(text)), Json(text).dump()) << before << " " << text;
        }
    }
    // Cut, overlong, surrogate and out-of-range sequences are not UTF-8.
    for (std::string broken : {"\xe6\x97", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"}) {
        for (std::size_t before = 0; before < 18; ++before) {
            std::string text = std::string(before, 'a') + broken + std::string(9, 'b');
            EXPECT_THROW(Json(text).dump(), std::exception);
            EXPECT_THROW(resultText(Json(text)), std::exception) << before;
        }
    }

    // Text that is not UTF-8 is left to the general writer, whatever it does.
    Json invalid("bad \xff byte");
    std::string general;
    try {
        general = invalid.dump();
    } catch (const std::exception&) {
        general = "threw";
    }
    std::string ours;
    try {
        ours = resultText(invalid);
    } catch (const std::exception&) {
        ours = "threw";
    }
    EXPECT_EQ(ours, general);
}

}  // namespace
}  // namespace mervo
