/*
 * Checks how an imported playlist track is paired with a search result. The first tests cover the
 * parts in the test process: building the query, scoring candidates, and choosing among them with
 * a search function that returns fixed songs. The later ones go through the app object, with a
 * fake yt-dlp giving the results, and look at the answer, the error text and the command that was
 * run. A shared table of cases is run through bestMatch, findCandidates and matchTrack, so that
 * their choices cannot drift apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "app/app.hpp"
#include "bridge/operations.hpp"
#include "import/matching.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::FakeYtDlp;

TEST(MatchQuery, FirstArtistAndTheTitleWithoutRemasterNotes) {
    struct Case {
        const char* artist;
        const char* title;
        const char* query;
    };
    // The remaster note is cut from the first " - " onward, so "A - B - 2011 Remaster" leaves just
    // A. Without the spaces around the dash, or in brackets, the note stays. The artist is cut at
    // the first comma followed by a space, which also shortens a single name such as "Tyler, The
    // Creator", while "A,B" stays whole.
    for (const Case& c : {
             Case{"Artist", "Song - 2011 Remaster", "Artist - Song"},
             Case{"Artist", "Song - Remastered 2009", "Artist - Song"},
             Case{"Artist", "Song - REMASTER", "Artist - Song"},
             Case{"Artist", "Song (Remastered)", "Artist - Song (Remastered)"},
             Case{"Artist", "Song - Live Version", "Artist - Song - Live Version"},
             Case{"Artist", "A - B - 2011 Remaster", "Artist - A"},
             Case{"Artist", "Song-Remaster", "Artist - Song-Remaster"},
             Case{"A, B", "Song", "A - Song"},
             Case{"Tyler, The Creator", "Song", "Tyler - Song"},
             Case{"A,B", "Song", "A,B - Song"},
         }) {
        // Track takes the title before the artist, the reverse of the table's order.
        EXPECT_EQ(matchQuery(Track{"", c.title, c.artist, 0}), c.query) << c.artist << " / " << c.title;
    }
}

// Builds a search result with just the parts that matter to scoring; the default channel name
// earns no bonus.
Song candidate(const char* id, const char* title, std::int64_t duration, const char* channel = "Channel") {
    return Song{id, title, channel, duration, std::string("img/") + id};
}

// Here best is the id of the candidate with the lowest score, and acceptable says whether it may
// be used. The two are separate: a candidate can be the best of its list and still be refused.
struct BestMatchCase {
    const char* name;
    const char* title;
    std::int64_t duration;
    std::vector<Song> candidates;
    std::optional<std::string> best;
    bool acceptable;
};

std::vector<BestMatchCase> bestMatchCases() {
    using Case = BestMatchCase;
    // A score is the length difference in seconds, plus 60 for each variant word that only one
    // title has, less 5 for a Topic channel; the lowest wins. In the first case the live version
    // scores 60 and loses to the studio one at 30. A difference of 46 is refused, but a Topic
    // channel brings it down to 41. With a duration of 0 the length does not count, so a plain
    // title scores 0 whatever its length. "Delivery" contains "live", while Ḻ lower-cases to ḻ,
    // not l.
    return {
        Case{"a variant loses to a worse length",
             "Song",
             200,
             {candidate("live", "Song (Live)", 200), candidate("studio", "Song", 230)},
             "studio",
             true},
        Case{"agreeing variants cost nothing",
             "Song (Live)",
             200,
             {candidate("live", "Song (LIVE)", 200)},
             "live",
             true},
        Case{"45 seconds off is accepted", "Song", 200, {candidate("a", "Song", 245)}, "a", true},
        Case{"46 seconds off is not", "Song", 200, {candidate("a", "Song", 246)}, "a", false},
        Case{"46 seconds off on a Topic channel is",
             "Song",
             200,
             {candidate("a", "Song", 246, "Artist - Topic")},
             "a",
             true},
        Case{"the Topic suffix is case-sensitive",
             "Song",
             200,
             {candidate("a", "Song", 246, "Artist - topic")},
             "a",
             false},
        Case{
            "a variant is never accepted", "Song", 200, {candidate("a", "Song (Remix)", 200, "A - Topic")}, "a", false},
        Case{"variant words are found inside words", "Song", 200, {candidate("a", "Delivery", 200)}, "a", false},
        Case{"a tie keeps the earlier",
             "Song",
             200,
             {candidate("a", "Song", 190), candidate("b", "Song", 210)},
             "a",
             true},
        Case{"unknown length takes the first that agrees",
             "Song",
             0,
             {candidate("a", "Song Karaoke", 100), candidate("b", "Song", 900), candidate("c", "Song", 100)},
             "b",
             true},
        Case{"unknown length prefers a later Topic channel",
             "Song",
             0,
             {candidate("a", "Song", 100), candidate("b", "Song", 900, "X - Topic")},
             "b",
             true},
        Case{"Unicode lower case", "SONG \u00c9 SLOWED", 200, {candidate("a", "song \u00e9 slowed", 200)}, "a", true},
        Case{"Unicode capitals of a variant word", "Song", 200, {candidate("a", "Song \u1e3aIVE", 200)}, "a", true},
        Case{"no candidates", "Song", 200, {}, std::nullopt, false},
    };
}

TEST(BestMatch, ScoresLengthVariantsAndChannels) {
    for (const BestMatchCase& c : bestMatchCases()) {
        BestMatch match = bestMatch(c.candidates, c.title, c.duration);
        // An empty candidate list gives no song at all, whereas a refused candidate is still
        // reported with its id.
        EXPECT_EQ(match.song ? std::optional(match.song->id) : std::nullopt, c.best) << c.name;
        EXPECT_EQ(match.acceptable, c.acceptable) << c.name;
    }
}

TEST(FindCandidates, ChoosesWhatMatchAnswersOnEveryCase) {
    for (const BestMatchCase& c : bestMatchCases()) {
        Track track{"", c.title, "Artist", c.duration};
        // The search ignores the query and the count, so both functions score the very same list.
        SongSearch search = [&](const std::string&, int) -> Result<std::vector<Song>> { return c.candidates; };
        auto found = findCandidates(track, search);
        auto matched = matchTrack(track, search);
        ASSERT_TRUE(found) << c.name;
        // Every result is listed, including when none of them is good enough to choose.
        ASSERT_EQ(found->candidates.size(), c.candidates.size()) << c.name;
        // A choice and a match come together or not at all: matchTrack must fail exactly where
        // nothing was chosen.
        ASSERT_EQ(found->chosen.has_value(), matched.has_value()) << c.name;
        if (!matched) continue;
        EXPECT_EQ(found->match, *matched) << c.name;
        // The choice is an index into the candidates, which keep the order of the search.
        EXPECT_EQ(found->candidates[*found->chosen].song.id, c.best) << c.name;
    }
}

TEST(FindCandidates, ReportsEachPartOfEachScore) {
    std::vector<Song> results{
        candidate("a", "Song (Live Remix)", 230, "Artist - Topic"),
        candidate("b", "Song", 190),
        candidate("c", "Song Acoustic", 200),
    };
    auto found = findCandidates(Track{"", "Song", "Artist", 200},
                                [&](const std::string&, int) -> Result<std::vector<Song>> { return results; });
    ASSERT_TRUE(found);
    // The first scores 30 for length, twice 60 for its two variant words and less 5 for the
    // channel: 145. The length difference is reported with its sign, candidate minus track, but
    // counts by its size, so -10 adds 10.
    EXPECT_EQ(found->candidates, (std::vector<ScoredCandidate>{
                                     {results[0], 145, 30, {"live", "remix"}, true},
                                     {results[1], 10, -10, {}, false},
                                     {results[2], 60, 0, {"acoustic"}, false},
                                 }));
    EXPECT_EQ(found->chosen, 1u);
}

TEST(Match, SearchesSixAndAnswersWithThePlaylistsNames) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    // The live version fits the length exactly but scores 60; the second is 30 seconds off on a
    // Topic channel and scores 25, so it must win although it comes later.
    FakeYtDlp fake(nlohmann::json::array({{{"stdout",
                                            "aaaaaaaaaaa\tSong (Live)\tArtist\t200\n"
                                            "bbbbbbbbbbb\tSong\tArtist - Topic\t230\n"}}}));
    testing::ScopedEnv thumbnails("MERVO_THUMBNAIL_BASE", "https://img.test");
    auto app = NewApp();
    auto song = app->Match(Track{"spotify:track:1", "Song - 2011 Remaster", "Artist, Guest", 200});
    ASSERT_TRUE(song) << song.error().message();
    // The id, the length of 230 and the image come from the result found, but title and artist are
    // the playlist's own, with the remaster note and the guest intact.
    EXPECT_EQ(*song, (Song{"bbbbbbbbbbb", "Song - 2011 Remaster", "Artist, Guest", 230,
                           "https://img.test/vi/bbbbbbbbbbb/hqdefault.jpg"}));
    // One match costs one search; there is no second try with another query.
    ASSERT_EQ(fake.calls().size(), 1u);
    // The query carries the cleaned title and the first artist, unlike the answer above.
    EXPECT_EQ(fake.calls()[0].back(), "ytsearch6:Artist - Song");
}

TEST(Match, FailsWithoutAnAcceptableCandidate) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    struct Case {
        const char* name;
        nlohmann::json rule;
        std::string message;
    };
    // No results and no acceptable result give the same message, which names the full artist and
    // not just the first one used in the query. A failed search passes on the tool's own error
    // without its "ERROR: " prefix.
    for (const Case& c : {
             Case{"no results", {{"stdout", ""}}, "no match for A, B \u2013 Song"},
             Case{"only a variant",
                  {{"stdout", "aaaaaaaaaaa\tSong (Karaoke)\tA\t200\n"}},
                  "no match for A, B \u2013 Song"},
             Case{"the search failed",
                  {{"stderr", "ERROR: Unable to download API page\n"}, {"exit", 1}},
                  "Unable to download API page"},
         }) {
        // Each case gets a fake of its own, which has to outlive the Match call below it.
        FakeYtDlp fake(nlohmann::json::array({c.rule}));
        auto song = NewApp()->Match(Track{"", "Song", "A, B", 200});
        ASSERT_FALSE(song) << c.name;
        EXPECT_EQ(song.error().message(), c.message) << c.name;
    }
}

TEST(MatchCandidates, AnswersWithTheScoredSearchResults) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array({{{"stdout",
                                            "aaaaaaaaaaa\tSong (Live)\tArtist\t200\n"
                                            "bbbbbbbbbbb\tSong\tArtist - Topic\t230\n"}}}));
    // The same two results as in the Match test, now with their scores visible.
    auto found = NewApp()->MatchCandidates(Track{"", "Song - 2011 Remaster", "Artist, Guest", 200});
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_EQ(found->candidates.size(), 2u);
    // The length fits, so the whole score is the 60 for "live".
    EXPECT_EQ(found->candidates[0].score, 60);
    // 30 seconds off, less 5 for the Topic channel.
    EXPECT_EQ(found->candidates[1].score, 25);
    EXPECT_EQ(found->chosen, 1u);
    ASSERT_TRUE(found->match);
    // The match is renamed after the playlist here as well, so both operations answer alike.
    EXPECT_EQ(found->match->title, "Song - 2011 Remaster");
    EXPECT_EQ(fake.calls()[0].back(), "ytsearch6:Artist - Song");
}

TEST(MatchCandidates, GivesTheSearchsErrorAndNoChoiceWithoutAnAcceptableOne) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    {
        // The block ends this fake before the next one with other results is made.
        FakeYtDlp fake(nlohmann::json::array({{{"stderr", "ERROR: Unable to download API page\n"}, {"exit", 1}}}));
        auto found = NewApp()->MatchCandidates(Track{"", "Song", "A", 200});
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().message(), "Unable to download API page");
    }
    FakeYtDlp fake(nlohmann::json::array({{{"stdout", "aaaaaaaaaaa\tSong (Karaoke)\tA\t200\n"}}}));
    auto found = NewApp()->MatchCandidates(Track{"", "Song", "A", 200});
    ASSERT_TRUE(found) << found.error().message();
    // A refused candidate is still listed, and having no choice is not an error here, unlike in
    // Match.
    EXPECT_EQ(found->candidates.size(), 1u);
    EXPECT_FALSE(found->chosen);
    EXPECT_FALSE(found->match);
}

// An import runs thousands of searches while the person plays songs: its
// yt-dlp runs ten steps nicer than the person's own search, which keeps
// our priority. The fake reads its niceness back after a moment, as the
// priority is lowered just after the start.
TEST(MatchCandidates, TheImportsSearchesRunBelowThePersonsOwn) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array({{{"print_nice", "aaaaaaaaaaa"}, {"delay", 0.2}}}));
    auto app = NewApp();
    // Both searches use the same app, so the difference in priority comes from the operation
    // alone.
    auto own = app->Search("Song");
    ASSERT_TRUE(own) << own.error().message();
    auto imported = app->MatchCandidates(Track{"", "Song", "A", 60});
    ASSERT_TRUE(imported) << imported.error().message();
    // The sizes are asserted first because the lines below read the first element of each list.
    ASSERT_EQ(own->size(), 1u);
    ASSERT_EQ(imported->candidates.size(), 1u);
    // The fake reports its niceness as a title such as "nice 0"; the prefix is cut off and the
    // number read.
    int ours = std::stoi(own->front().title.substr(std::string_view("nice ").size()));
    // Niceness stops at 19: from 0 the import runs at 10, but from 12 it runs at 19 and not 22.
    EXPECT_EQ(imported->candidates[0].song.title, fmt::format("nice {}", std::min(ours + 10, 19)));
}

TEST(MatchCandidates, CrossesToThePageWithEveryPartAndChecksItsArgument) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array({{{"stdout", "aaaaaaaaaaa\tSong (Live)\tA - Topic\t190\n"}}}));
    testing::ScopedEnv thumbnails("MERVO_THUMBNAIL_BASE", "https://img.test");
    auto app = NewApp();
    // The track is sent without an id, which the operation accepts.
    CallOutcome outcome =
        callOperation(*app, "MatchCandidates", Json::parse(R"([{"title":"Song","artist":"A","duration":200}])"));
    ASSERT_EQ(outcome.kind, CallOutcome::Kind::succeeded) << outcome.message;
    // The text is compared whole, so key names and their order count too. The score of 65 is 10
    // for length and 60 for "live", less 5 for the channel. An absent choice and match are written
    // as null, not left out. The raw strings need the json delimiter because the title's closing
    // bracket and quote would end a plain one.
    EXPECT_EQ(
        outcome.result.dump(),
        R"json({"candidates":[{"song":{"id":"aaaaaaaaaaa","title":"Song (Live)","artist":"A - Topic",)json"
        R"json("duration":190,"image":"https://img.test/vi/aaaaaaaaaaa/hqdefault.jpg"},"score":65,)json"
        R"json("lengthDifference":-10,"variantWords":["live"],"channelBonus":true}],"chosen":null,"match":null})json");

    // A bare string where a track object is expected is refused as a bad argument, a different
    // outcome from a failed search.
    CallOutcome wrong = callOperation(*app, "MatchCandidates", Json::parse(R"(["Song"])"));
    EXPECT_EQ(wrong.kind, CallOutcome::Kind::badArguments);
    EXPECT_TRUE(wrong.message.starts_with("error parsing arguments: ")) << wrong.message;
}

}  // namespace
}  // namespace mervo
