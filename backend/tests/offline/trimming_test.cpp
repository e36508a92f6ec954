/*
 * Checks which songs are removed when the audio folder exceeds a size limit, and that the preview
 * agrees with the real trim. The tests fill a folder with files of chosen size and age, trim it,
 * then compare the returned ids with what is left on disk. Removal goes from the least recently
 * used song towards the newest and stops once the rest fits.
 */
#include <gtest/gtest.h>

#include "offline/audio_folder.hpp"

namespace mervo {
namespace {

using testing::AudioFolder;
using Ids = std::vector<std::string>;

TEST(TrimCache, NoLimitTouchesNothing) {
    AudioFolder folder;
    // The last argument is the age: the larger the number, the longer ago the song was used.
    folder.add("aaaaaaaaaaa.m4a", 5000, 3);
    folder.add("bbbbbbbbbbb.m4a", 5000, 2);
    for (std::int64_t limit : {0, -1}) {
        EXPECT_EQ(folder.app().TrimCache(limit), Ids{}) << limit;
    }
    EXPECT_TRUE(folder.has("aaaaaaaaaaa.m4a"));
    EXPECT_TRUE(folder.has("bbbbbbbbbbb.m4a"));
}

TEST(TrimCache, WithinTheLimitRemovesNothing) {
    AudioFolder folder;
    folder.add("aaaaaaaaaaa.m4a", 100, 3);
    folder.add("bbbbbbbbbbb.m4a", 100, 2);
    // The two songs add up to exactly 200, so a total equal to the limit still fits.
    EXPECT_EQ(folder.app().TrimCache(200), Ids{});
    EXPECT_EQ(folder.app().Downloaded(), (Ids{"aaaaaaaaaaa", "bbbbbbbbbbb"}));
}

TEST(TrimCache, RemovesTheLeastRecentlyUsedFirst) {
    struct Case {
        const char* name;
        std::string protectedID;
        Ids removed;
    };
    // Three songs of 100 against a limit of 200 mean one must go. Protecting the oldest, A, passes
    // the removal on to the next oldest, B.
    for (const Case& c : {
             Case{"unprotected", "", {"AAAAAAAAAAA"}},
             Case{"oldest protected", "AAAAAAAAAAA", {"BBBBBBBBBBB"}},
         }) {
        AudioFolder folder;
        // Written out of order, so the listing's order is not the answer.
        folder.add("CCCCCCCCCCC.m4a", 100, 1);
        folder.add("AAAAAAAAAAA.m4a", 100, 30);
        folder.add("BBBBBBBBBBB.m4a", 100, 20);
        EXPECT_EQ(folder.trim(200, c.protectedID), c.removed) << c.name;
        EXPECT_FALSE(folder.has(c.removed[0] + ".m4a")) << c.name;
        EXPECT_EQ(folder.app().Downloaded().size(), 2u) << c.name;
    }
}

TEST(TrimCache, AProtectedSongLargerThanTheLimitStaysAlone) {
    AudioFolder folder;
    folder.add("aaaaaaaaaaa.m4a", 10, 3);
    folder.add("bbbbbbbbbbb.m4a", 10, 2);
    folder.add("bigbigbigbi.m4a", 1000, 10);
    // The total of 1020 falls to 1010 and then 1000, still above 500, but the protected song stays
    // although it is the oldest.
    EXPECT_EQ(folder.trim(500, "bigbigbigbi"), (Ids{"aaaaaaaaaaa", "bbbbbbbbbbb"}));
    EXPECT_EQ(folder.app().Downloaded(), Ids{"bigbigbigbi"});
}

TEST(TrimCache, OnlySongFilesCountAndGo) {
    AudioFolder folder;
    folder.add("aaaaaaaaaaa.m4a", 100, 3);
    folder.add("capitalsxxx.M4A", 10000, 50);
    folder.add("aaaaaaaaaaa.m4a.part", 10000, 40);
    folder.add("bbbbbbbbbbb.m4a", 100, 2);
    // The two songs make 200, so removing one is enough for 150. Had the other files counted, the
    // total would be 20200 and the second song would go too.
    EXPECT_EQ(folder.app().TrimCache(150), Ids{"aaaaaaaaaaa"});
    EXPECT_TRUE(folder.has("capitalsxxx.M4A"));
    EXPECT_TRUE(folder.has("aaaaaaaaaaa.m4a.part"));
}

TEST(TrimCache, ASongThatResistsIsLoggedAndANewerOneGoes) {
    // The resisting song is a folder dated back, and Windows' C runtime
    // cannot set a folder's times.
    MERVO_SKIP_ON_WINDOWS("the test cannot date a folder back on Windows");
    AudioFolder folder;
    folder.addStubborn("stubbornxxx", 30);
    // A folder's own size depends on the file system, so it is measured, and before the other
    // songs are added.
    std::int64_t stubbornSize = folder.app().DiskUsage();
    folder.add("bbbbbbbbbbb.m4a", 100, 20);
    folder.add("ccccccccccc.m4a", 100, 10);

    ::testing::internal::CaptureStderr();
    // The total is 100 over the limit. The stubborn song is tried first and fails, so b goes and
    // frees the 100, which spares c.
    Ids removed = folder.app().TrimCache(stubbornSize + 100);
    std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(removed, Ids{"bbbbbbbbbbb"});
    EXPECT_TRUE(folder.has("stubbornxxx.m4a"));
    EXPECT_TRUE(folder.has("ccccccccccc.m4a"));
    std::string expected = "evict stubbornxxx: remove " + (folder.audioDir() / "stubbornxxx.m4a").string() + ": ";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // One newline means the failure is logged once and nothing else is.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(TrimPreview, NamesWhatTheTrimWouldRemoveAndRemovesNothing) {
    struct Case {
        const char* name;
        std::int64_t limit;
        // The plan holds the ids in removal order and the bytes they free. For limit 300, the
        // total of 600 drops to 500 without A and to 300 without B, freeing 300.
        TrimPlan plan;
    } cases[] = {
        {"no limit", 0, {}},
        {"everything fits", 600, {}},
        {"the oldest until the rest fits", 300, {{"AAAAAAAAAAA", "BBBBBBBBBBB"}, 300}},
        {"all of them for a limit below the newest", 10, {{"AAAAAAAAAAA", "BBBBBBBBBBB", "CCCCCCCCCCC"}, 600}},
    };
    for (const Case& c : cases) {
        AudioFolder folder;
        folder.add("CCCCCCCCCCC.m4a", 300, 1);
        folder.add("AAAAAAAAAAA.m4a", 100, 30);
        folder.add("BBBBBBBBBBB.m4a", 200, 20);
        EXPECT_EQ(folder.app().TrimPreview(c.limit), c.plan) << c.name;
        EXPECT_EQ(folder.app().Downloaded().size(), 3u) << c.name;
        // The real trim runs last, since it changes the folder the two checks above rely on.
        EXPECT_EQ(folder.app().TrimCache(c.limit), c.plan.ids) << c.name;
    }
}

}  // namespace
}  // namespace mervo
