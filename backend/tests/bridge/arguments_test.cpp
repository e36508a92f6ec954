/*
 * Checks both directions of the bridge between JSON and the app: records written by toJson,
 * arguments read by fromJson, and whole calls through callOperation. A call's outcome is a kind
 * with either a result or a message, and the tests tell apart calls refused for their name or
 * arguments from calls that ran and failed. The calls to Search run against a fake tool whose
 * output is scripted, so they need no network.
 */
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "bridge/json_forms.hpp"
#include "bridge/operations.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

TEST(JsonForms, EveryMemberPresentInOrder) {
    // Default values are written out too, so a reader finds every key even in an empty record.
    EXPECT_EQ(toJson(Song{}).dump(), R"({"id":"","title":"","artist":"","duration":0,"image":""})");
    EXPECT_EQ(toJson(ImportedPlaylist{"Mix", {Track{"u", "t", "a", 3}}}).dump(),
              R"({"name":"Mix","tracks":[{"uri":"u","title":"t","artist":"a","duration":3}]})");
    EXPECT_EQ(toJson(ImportedPlaylist{}).dump(), R"({"name":"","tracks":[]})");
    EXPECT_EQ(toJson(VersionInfo{"0.1.0", ""}).dump(), R"({"current":"0.1.0","latest":""})");
    EXPECT_EQ(toJson(std::vector<std::string>{}).dump(), "[]");
    // An absent list is null, while the empty list above is "[]"; the two must stay distinct.
    EXPECT_EQ(toJson(std::optional<std::vector<std::string>>{}).dump(), "null");
}

// Outside text is not always UTF-8, and JSON must be: the answer carries a
// replacement character instead of failing as a whole.
TEST(JsonForms, InvalidUtf8BecomesReplacementCharacters) {
    const std::string replaced = "\uFFFD";
    // A lone e9 byte starts a UTF-8 sequence that never continues, and ff never occurs in UTF-8.
    // Without the replacement, dump would throw on such text, so parsing its output back also
    // shows that it is valid JSON.
    Json song = Json::parse(toJson(Song{.title = "Caf\xe9", .artist = "\xff"}).dump());
    EXPECT_EQ(song["title"], "Caf" + replaced);
    EXPECT_EQ(song["artist"], replaced);
    EXPECT_EQ(toJson(std::vector<std::string>{"caf\xe9"}).dump(), "[\"caf" + replaced + "\"]");
    Json playlist = Json::parse(toJson(ImportedPlaylist{"Mix\xe9", {Track{"\xe9", "\xe9", "\xe9", 1}}}).dump());
    EXPECT_EQ(playlist["name"], "Mix" + replaced);
    EXPECT_EQ(playlist["tracks"][0],
              (Json{{"uri", replaced}, {"title", replaced}, {"artist", replaced}, {"duration", 1}}));
}

TEST(ArgumentDecoding, WholeNumbers) {
    struct Case {
        const char* json;
        bool ok;
        std::int64_t value;
    };
    // The edges: null reads as 0, "2.0" is refused because JSON parsing makes it a floating-point
    // number though its value is whole, and 18446744073709551615 is refused because it is above
    // INT64_MAX and would not fit.
    for (const Case& c :
         {Case{"5", true, 5}, Case{"-1", true, -1}, Case{"null", true, 0}, Case{"9223372036854775807", true, INT64_MAX},
          Case{"1.5", false, 0}, Case{"2.0", false, 0}, Case{"\"5\"", false, 0}, Case{"true", false, 0},
          Case{"18446744073709551615", false, 0}, Case{"[]", false, 0}}) {
        // The null pointer carries only a type: it selects the fromJson overload for the wanted
        // result.
        auto decoded = fromJson(Json::parse(c.json), static_cast<std::int64_t*>(nullptr));
        EXPECT_EQ(decoded.has_value(), c.ok) << c.json;
        if (c.ok && decoded) {
            EXPECT_EQ(*decoded, c.value) << c.json;
        }
    }
}

TEST(ArgumentDecoding, TextsAndTracks) {
    EXPECT_EQ(*fromJson(Json(nullptr), static_cast<std::string*>(nullptr)), "");
    EXPECT_FALSE(fromJson(Json(3), static_cast<std::string*>(nullptr)));
    // A NUL would silently cut a file name or a tool's argument short.
    auto withNul = fromJson(Json::parse(R"("list\u0000.csv")"), static_cast<std::string*>(nullptr));
    ASSERT_FALSE(withNul);
    EXPECT_EQ(withNul.error().message(), "text contains a NUL character");

    // Covers three rules at once: an unknown key such as "extra" is ignored, a null member reads
    // as its empty value, and the order of keys does not matter.
    auto track = fromJson(Json::parse(R"({"title":"T","artist":"A","duration":7,"extra":[1],"uri":null})"),
                          static_cast<Track*>(nullptr));
    ASSERT_TRUE(track);
    EXPECT_EQ(*track, (Track{"", "T", "A", 7}));
    // A member of the wrong type fails the whole track rather than falling back to 0.
    EXPECT_FALSE(fromJson(Json::parse(R"({"duration":"7"})"), static_cast<Track*>(nullptr)));
    EXPECT_FALSE(fromJson(Json::parse(R"("track")"), static_cast<Track*>(nullptr)));
}

TEST(CallOperation, RejectsBadCallsBeforeRunning) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    testing::FakeYtDlp fake;
    auto app = NewApp();
    struct Case {
        const char* name;
        const char* arguments;
        CallOutcome::Kind kind;
    };
    // The arguments must be an array with the right count and types, so an object is refused even
    // with a fitting value inside. Names are matched exactly, which makes "search" unknown
    // although "Search" exists.
    for (const Case& c : {Case{"Search", "[]", CallOutcome::Kind::badArguments},
                          Case{"Search", R"(["a","b"])", CallOutcome::Kind::badArguments},
                          Case{"Search", "[1]", CallOutcome::Kind::badArguments},
                          Case{"Search", R"({"q":"a"})", CallOutcome::Kind::badArguments},
                          Case{"Shutdown", "[]", CallOutcome::Kind::unknownOperation},
                          Case{"search", R"(["a"])", CallOutcome::Kind::unknownOperation}}) {
        CallOutcome outcome = callOperation(*app, c.name, Json::parse(c.arguments));
        EXPECT_EQ(outcome.kind, c.kind) << c.name << c.arguments;
        if (c.kind == CallOutcome::Kind::badArguments) {
            EXPECT_TRUE(outcome.message.starts_with("error parsing arguments: ")) << outcome.message;
        }
    }
    // The fake records its runs, so an empty list shows that no refused call got as far as
    // starting the tool.
    EXPECT_TRUE(fake.calls().empty());
}

TEST(CallOperation, EncodesResultsAndCarriesFailuresAsText) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    {
        // The scripted line has its fields separated by tabs, and the first of them becomes the
        // song's id.
        testing::FakeYtDlp fake(nlohmann::json::array({{{"stdout", "aaaaaaaaaaa\tT\tA\t60\n"}}}));
        CallOutcome found = callOperation(*NewApp(), "Search", Json::parse(R"(["x"])"));
        ASSERT_EQ(found.kind, CallOutcome::Kind::succeeded);
        EXPECT_EQ(found.result[0]["id"], "aaaaaaaaaaa");
        // A query of spaces alone succeeds with an empty list instead of failing.
        CallOutcome blank = callOperation(*NewApp(), "Search", Json::parse(R"(["   "])"));
        EXPECT_EQ(blank.result.dump(), "[]");
    }
    // The first fake is gone with its block, so only this one is in place for the failing call.
    testing::FakeYtDlp failing(nlohmann::json::array({{{"stderr", "ERROR: no network\n"}, {"exit", 1}}}));
    CallOutcome failed = callOperation(*NewApp(), "Search", Json::parse(R"(["x"])"));
    EXPECT_EQ(failed.kind, CallOutcome::Kind::failed);
    // The tool's "ERROR: " prefix and the line end are stripped, leaving text fit to show.
    EXPECT_EQ(failed.message, "no network");
}

}  // namespace
}  // namespace mervo
